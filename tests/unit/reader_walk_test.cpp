// The 3DS reader on small files written by the test writer: messages, axes, materials and the
// face-material look-up, and the chunk accounting that lets nested chunks reach their walk.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

// A triangle object whose face list carries the given face-material chunks.
Chunk TriangleObject(const std::string& name, std::vector<Chunk> faceListChildren) {
    return Object(name, {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                               FaceList({{{0, 1, 2}}}, std::move(faceListChildren))})});
}

const char kNotFoundPrefix[] = "\xce\xde\xb7\xa8\xd5\xd2\xb5\xbd\xce\xc4\xbc\xfe: ";  // "无法找到文件: "

}  // namespace

TEST(ReaderMessages, MissingFileNamesThePathAndLeavesTheModelEmpty) {
    C3dsModel model;
    CapturedMessages().clear();
    SetMessageBoxHook(CaptureMessageBox);
    EXPECT_FALSE(model.Load("3DS\\NO_SUCH_FILE.3ds"));
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].text, std::string(kNotFoundPrefix) + "3DS\\NO_SUCH_FILE.3ds!");
    EXPECT_EQ(CapturedMessages()[0].caption, "Error");
    EXPECT_EQ(CapturedMessages()[0].type, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(CapturedMessages()[0].owned);
    EXPECT_EQ(model.m_model.ObjectCount(), 0);
    EXPECT_EQ(model.m_model.MaterialCount(), 0);
}

// Files whose first chunk decides between the PRIMARY message and a load, and whose version
// decides the warning.
TEST(ReaderMessages, PrimaryChunkAndVersionTable) {
    struct Case {
        const char* what;
        Bytes file;
        bool loaded;
        std::vector<std::pair<std::string, std::string>> messages;  // caption, text prefix
        int objects;
    };
    const Chunk tri = TriangleObject("t", {});
    Bytes notPrimary = Serialize(Raw(0x4D4C, {}, {Editor({tri})}));
    const std::string warning = "This 3DS file is over version 3 so it may load incorrectly";
    const std::string primary = "Unable to load PRIMARY chuck from file: ";
    // A damaged file is read as far as it goes, with a warning; so is one without a mesh.
    const std::string cutHeader = "This 3DS file ends inside a chunk's header, after 2 bytes";
    const std::string cutChunk = "This 3DS file ends inside a chunk: chunk 0x4D4D claims ";
    const std::string noMesh = "This 3DS file holds no mesh";
    const Bytes cutShort = SceneFile({tri, TriangleObject("u", {})}, 3);
    // 70 bytes whose main chunk claims 2 GB: a version, then an editor with a material in it.
    Bytes hugePrimary = Serialize(Primary({Version(3), Editor({SimpleMaterial("M", 1, 2, 3)})}));
    hugePrimary.resize(70, 0);
    hugePrimary[2] = 0;
    hugePrimary[3] = 0;
    hugePrimary[4] = 0;
    hugePrimary[5] = 0x80;
    const Case cases[] = {
        {"version 3", SceneFile({tri}, 3), true, {}, 1},
        {"version 4 still loads", SceneFile({tri}, 4), true, {{"Warning", warning}}, 1},
        {"version 0xFFFFFFFF", SceneFile({tri}, 0xFFFFFFFFu), true, {{"Warning", warning}}, 1},
        {"no version chunk", Serialize(Primary({Editor({tri})})), true, {}, 1},
        {"wrong first id", notPrimary, false, {{"Error", primary}}, 0},
        {"empty file", Bytes{}, false, {{"Error", primary}}, 0},
        {"one byte of the id", Bytes{0x4D}, false, {{"Error", primary}}, 0},
        {"header only", Bytes{0x4D, 0x4D}, true, {{"Warning", cutHeader}, {"Warning", noMesh}}, 0},
        {"cut inside the second object", Bytes(cutShort.begin(), cutShort.end() - 5), true, {{"Warning", cutChunk}}, 2},
        {"main chunk claiming 2 GB", hugePrimary, true,
         {{"Warning", "This 3DS file ends inside a chunk: chunk 0x4D4D claims 2147483648 bytes and the file holds 70 of them"},
          {"Warning", noMesh}},
         0},
        {"empty editor chunk", Serialize(Primary({Version(3), Editor({})})), true, {{"Warning", noMesh}}, 0},
        {"materials only", SceneFile({SimpleMaterial("A", 1, 2, 3), SimpleMaterial("B", 4, 5, 6)}), true,
         {{"Warning", noMesh}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        const int descriptors = OpenDescriptorCount();
        EXPECT_EQ(LoadBytes(model, c.file), c.loaded);
        const auto& got = CapturedMessages();
        ASSERT_EQ(got.size(), c.messages.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].caption, c.messages[i].first);
            EXPECT_EQ(got[i].text.compare(0, c.messages[i].second.size(), c.messages[i].second), 0) << got[i].text;
            EXPECT_EQ(got[i].type, static_cast<UINT>(MB_OK));
            EXPECT_FALSE(got[i].owned);
        }
        EXPECT_EQ(model.m_model.ObjectCount(), c.objects);
        EXPECT_EQ(model.m_model.objects.size(), static_cast<size_t>(c.objects));
        // The reader closes the file whatever it found.
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
}

TEST(ReaderMessages, PrimaryMessageEndsWithThePathAndAnExclamationMark) {
    C3dsModel model;
    LoadBytes(model, Serialize(Raw(0x1234, {})));
    ASSERT_EQ(CapturedMessages().size(), 1u);
    const std::string& text = CapturedMessages()[0].text;
    EXPECT_NE(text.find("/tmp/reader_test_"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '!');
}

TEST(ReaderGeometry, VerticesTurnIntoTheSystemAxesAndTexCoordsStayAsGiven) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({Object("o", {Mesh({VertexList({{1, 2, 3}, {-4, 5.5f, -6}}),
                                                                  TexCoords({{0.25f, 0.75f}, {2, -1}}),
                                                                  FaceList({{{0, 1, 1}}})})})})));
    ASSERT_EQ(model.m_model.ObjectCount(), 1);
    const Object3ds& o = model.m_model.objects[0];
    ASSERT_EQ(o.VertexCount(), 2);
    EXPECT_EQ(o.vertices[0].x, 1);
    EXPECT_EQ(o.vertices[0].y, 3);
    EXPECT_EQ(o.vertices[0].z, -2);
    EXPECT_EQ(o.vertices[1].x, -4);
    EXPECT_EQ(o.vertices[1].y, -6);
    EXPECT_EQ(o.vertices[1].z, -5.5f);
    ASSERT_EQ(o.TexCoordCount(), 2);
    EXPECT_EQ(o.texCoords[0].u, 0.25f);
    EXPECT_EQ(o.texCoords[0].v, 0.75f);
    EXPECT_EQ(o.texCoords[1].u, 2);
    EXPECT_EQ(o.texCoords[1].v, -1);
    ASSERT_EQ(o.FaceCount(), 1);
    EXPECT_EQ(o.faces[0].vertexIndex[0], 0);
    EXPECT_EQ(o.faces[0].vertexIndex[1], 1);
    EXPECT_EQ(o.faces[0].vertexIndex[2], 1);
    EXPECT_EQ(o.normals.size(), o.vertices.size());
}

// Which material an object ends with, by where and how its face-material chunks name one.
// Textured materials get no texture here (no GL context), but the object still counts as
// textured.
TEST(ReaderFaceMaterial, LookupTable) {
    struct Case {
        const char* what;
        std::vector<Chunk> editor;
        int materialIndex;
        bool hasTexture;
    };
    const Chunk red = SimpleMaterial("RED", 255, 0, 0);
    const Chunk blue = SimpleMaterial("BLUE", 0, 0, 255);
    const Chunk tex = SimpleMaterial("TEX", 9, 9, 9, "wood.bmp");
    const Case cases[] = {
        {"no face-material chunk keeps 0", {red, blue, TriangleObject("o", {})}, 0, false},
        {"nested in the face list", {red, blue, TriangleObject("o", {FaceMaterial("BLUE", {0})})}, 1, false},
        {"a sibling of the face list", {red, blue, Object("o", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), FaceList({{{0, 1, 2}}}), FaceMaterial("BLUE", {0})})})}, 1, false},
        {"material defined later", {red, TriangleObject("o", {FaceMaterial("BLUE", {0})}), blue}, -1, false},
        {"unknown name", {red, blue, TriangleObject("o", {FaceMaterial("GREEN", {0})})}, -1, false},
        {"case matters", {red, blue, TriangleObject("o", {FaceMaterial("blue", {0})})}, -1, false},
        {"no materials keeps 0", {TriangleObject("o", {FaceMaterial("RED", {0})})}, 0, false},
        {"duplicate names: the first wins", {red, blue, SimpleMaterial("BLUE", 1, 1, 1), TriangleObject("o", {FaceMaterial("BLUE", {0})})}, 1, false},
        {"two chunks: the last index", {red, blue, TriangleObject("o", {FaceMaterial("BLUE", {0}), FaceMaterial("RED", {0})})}, 0, false},
        {"textured then plain: texture stays", {red, tex, TriangleObject("o", {FaceMaterial("TEX", {0}), FaceMaterial("RED", {0})})}, 0, true},
        {"textured material", {red, tex, TriangleObject("o", {FaceMaterial("TEX", {0})})}, 1, true},
        {"found then unknown", {red, blue, TriangleObject("o", {FaceMaterial("BLUE", {0}), FaceMaterial("X", {0})})}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, SceneFile(c.editor)));
        EXPECT_TRUE(CapturedMessages().empty());
        ASSERT_EQ(model.m_model.ObjectCount(), 1);
        EXPECT_EQ(model.m_model.objects[0].materialIndex, c.materialIndex);
        EXPECT_EQ(model.m_model.objects[0].hasTexture, c.hasTexture);
        EXPECT_EQ(model.m_model.objects[0].FaceCount(), 1);
        for (const Material3ds& material : model.m_model.materials) EXPECT_EQ(material.texture, 0u);
    }
}

TEST(ReaderMaterials, NamesColoursAndTextureFiles) {
    Chunk extraSub = Diffuse24(10, 20, 30);
    extraSub.children.push_back(Raw(0x0012, Bytes{99, 98, 97}));  // a gamma-corrected copy: skipped
    const std::string longName(300, 'n');
    Chunk unknownFirst = Material({Raw(0xA010, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), MaterialName("AFTER")});
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(
        model, SceneFile({Material({MaterialName("FLOAT"), DiffuseFloat(0.5f, 0.25f, 1.0f)}),
                          Material({MaterialName("EXTRA"), extraSub, TextureMap("wall.jpg")}),
                          Material({MaterialName(longName), Raw(0xA300, Bytes{'t', 0})}), unknownFirst,
                          Material({MaterialName("FIRST"), MaterialName("2")}), Material({})})));
    const auto& m = model.m_model.materials;
    ASSERT_EQ(model.m_model.MaterialCount(), 6);
    ASSERT_EQ(m.size(), 6u);

    // A float colour gives its floats as bytes.
    EXPECT_EQ(m[0].name, "FLOAT");
    EXPECT_EQ(m[0].color[0], 128);
    EXPECT_EQ(m[0].color[1], 64);
    EXPECT_EQ(m[0].color[2], 255);
    EXPECT_EQ(m[0].textureFile, "");

    EXPECT_EQ(m[1].name, "EXTRA");
    EXPECT_EQ(m[1].color[0], 10);
    EXPECT_EQ(m[1].color[1], 20);
    EXPECT_EQ(m[1].color[2], 30);
    EXPECT_EQ(m[1].textureFile, "wall.jpg");

    // A name longer than 254 characters keeps the first 254; a map file name outside a texture
    // map chunk is read by the same table.
    EXPECT_EQ(m[2].name.size(), 254u);
    EXPECT_EQ(std::string(m[2].name), longName.substr(0, 254));
    EXPECT_EQ(m[2].textureFile, "t");

    EXPECT_EQ(m[3].name, "AFTER");
    // A second name chunk replaces the first whole, leaving no tail of it.
    EXPECT_EQ(m[4].name, "2");
    EXPECT_EQ(m[4].name.size(), 1u);
    EXPECT_EQ(m[5].name, "");
    EXPECT_EQ(m[5].color[0] | m[5].color[1] | m[5].color[2], 0);
}

// A colour of floats (gamma-corrected 0x0010 or linear 0x0013) is read as floats from 0 to 1,
// each made the nearest byte: below 0 and not a number give 0, above 1 gives 255, and what a
// short payload lacks reads as 0.
TEST(ReaderMaterials, FloatColoursAreReadAsFloats) {
    const float nan = std::nanf(""), inf = HUGE_VALF;
    struct Case {
        const char* what;
        uint16_t id;
        std::vector<float> floats;
        size_t bytes;  // of the payload, from the floats' bytes
        std::array<int, 3> color;
    } cases[] = {
        {"in range", 0x0010, {0.5f, 0.25f, 1.0f}, 12, {128, 64, 255}},
        {"linear", 0x0013, {0.0f, 0.2f, 0.999f}, 12, {0, 51, 255}},
        {"out of range", 0x0010, {-1.0f, 2.0f, nan}, 12, {0, 255, 0}},
        {"infinite", 0x0010, {inf, -inf, 1e-9f}, 12, {255, 0, 0}},
        {"short payload", 0x0010, {1.0f, 1.0f, 1.0f}, 5, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes payload;
        for (float f : c.floats) PutF32(payload, f);
        payload.resize(c.bytes);
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, SceneFile({Material({Raw(0xA020, {}, {Raw(c.id, payload)}),
                                                          MaterialName("M")})})))
            << c.what;
        ASSERT_EQ(model.m_model.MaterialCount(), 1) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(model.m_model.materials[0].color[i], c.color[i]) << c.what << " " << i;
        // The name after the colour shows that the colour chunk was consumed exactly.
        EXPECT_EQ(model.m_model.materials[0].name, "M") << c.what;
    }
}

// Chunks that the walks do not know, and chunks nested where the walk meets them as siblings,
// leave the accounting exact: everything after them is still read.
TEST(ReaderAccounting, SkippedAndNestedChunksKeepTheWalkInStep) {
    Bytes smoothing;
    for (int i = 0; i < 2; ++i) PutU32(smoothing, 1);
    Chunk first = Object("first", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                                         Raw(0x4160, Bytes(48, 7)),
                                         FaceList({{{0, 1, 2}}, {{1, 3, 2}}},
                                                  {FaceMaterial("B", {0, 1}), Raw(0x4150, smoothing)}),
                                         TexCoords({{0, 0}, {1, 0}, {0, 1}, {1, 1}})})});
    Chunk light = Object("lamp", {Raw(0x4600, Bytes(12, 1), {Raw(0x4610, Bytes(20, 2))})});
    Chunk second = TriangleObject("second", {FaceMaterial("A", {0})});
    Bytes file = Serialize(Primary({Version(3), Raw(0x0001, Bytes(200, 0)),
                                    Editor({Raw(0x0100, Bytes(4, 0)), SimpleMaterial("A", 1, 2, 3),
                                            SimpleMaterial("B", 4, 5, 6), first, light, second}),
                                    Raw(0xB000, Bytes(500, 0xEE), {Raw(0xB002, Bytes(30, 0))})}));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, file));
    // The last chunk's payload is read as the keyframer's children: its first claims to go on
    // past the end of the file, which the one warning tells.
    ASSERT_EQ(CapturedMessages().size(), 1u);
    EXPECT_EQ(CapturedMessages()[0].text.rfind("This 3DS file ends inside a chunk: chunk 0xEEEE claims 4008636142 bytes", 0), 0u)
        << CapturedMessages()[0].text;
    const Model3ds& m = model.m_model;
    ASSERT_EQ(m.MaterialCount(), 2);
    ASSERT_EQ(m.ObjectCount(), 3);
    EXPECT_EQ(m.objects[0].VertexCount(), 4);
    EXPECT_EQ(m.objects[0].FaceCount(), 2);
    EXPECT_EQ(m.objects[0].TexCoordCount(), 4);
    EXPECT_EQ(m.objects[0].materialIndex, 1);
    // A light is an object chunk too: an object with nothing in it.
    EXPECT_EQ(m.objects[1].VertexCount(), 0);
    EXPECT_EQ(m.objects[1].FaceCount(), 0);
    EXPECT_EQ(m.objects[2].VertexCount(), 3);
    EXPECT_EQ(m.objects[2].materialIndex, 0);
    // After the load the reader's record holds the primary chunk, every byte of it consumed.
    EXPECT_EQ(LastPrimaryChunk().id, 0x4D4D);
    EXPECT_EQ(LastPrimaryChunk().length, file.size());
    EXPECT_EQ(LastPrimaryChunk().bytesRead, file.size());
}

// The editor's first child is consumed whole only when it is the mesh version (0x3D3E); any
// other first child (a material, an object) is read like its siblings. The other children are
// walked by the scene table, editors nested in editors included.
TEST(ReaderAccounting, EditorFirstChildIsSkippedOnlyWhenItIsTheMeshVersion) {
    Chunk objectFirst = Raw(0x3D3D, {}, {TriangleObject("first", {}), TriangleObject("second", {})});
    Chunk nested = Editor({Editor({TriangleObject("inner", {})}), TriangleObject("outer", {})});
    // A mesh version that claims more than its editor holds is still consumed whole.
    Chunk longMeshVersion = Raw(0x3D3E, Bytes(4, 0));
    longMeshVersion.lengthOverride = 10 + static_cast<int64_t>(Serialize(TriangleObject("a", {})).size());
    Chunk shortEditor = Raw(0x3D3D, {}, {longMeshVersion});
    shortEditor.lengthOverride = 16;  // its own header and the first child's 10 true bytes
    struct Case {
        const char* what;
        Bytes file;
        int objects;
        int materials;
    } cases[] = {
        {"object as first child", Serialize(Primary({objectFirst})), 2, 0},
        {"mesh version first", Serialize(Primary({Editor({TriangleObject("a", {}), TriangleObject("b", {})})})), 2, 0},
        {"a material as the only first child",
         Serialize(Primary({Editor({SimpleMaterial("WOOD", 1, 2, 3, "wood.bmp"),
                                    TriangleObject("t", {FaceMaterial("WOOD", {0})})},
                                   false)})),
         1, 1},
        {"editor inside editor", Serialize(Primary({nested})), 2, 0},
        {"two editors", Serialize(Primary({Editor({TriangleObject("a", {})}), Editor({TriangleObject("b", {})})})), 2, 0},
        {"an object straight under the primary chunk", Serialize(Primary({TriangleObject("p", {})})), 1, 0},
        // An empty editor holds nothing: the objects after it belong to the primary chunk.
        {"an empty editor", Serialize(Primary({Raw(0x3D3D, {}), TriangleObject("e", {}), TriangleObject("f", {})})), 2, 0},
        // A mesh version longer than its editor swallows what its length covers, as it always did.
        {"a mesh version reaching past its editor",
         Serialize(Primary({shortEditor, TriangleObject("a", {}), TriangleObject("b", {})})), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, c.file));
        EXPECT_EQ(model.m_model.ObjectCount(), c.objects);
        EXPECT_EQ(model.m_model.MaterialCount(), c.materials);
        for (const Object3ds& o : model.m_model.objects) EXPECT_EQ(o.VertexCount(), 3);
        if (c.materials == 1) {
            EXPECT_EQ(model.m_model.materials[0].name, "WOOD");
            EXPECT_EQ(model.m_model.materials[0].textureFile, "wood.bmp");
            EXPECT_EQ(model.m_model.objects[0].materialIndex, 0);
            EXPECT_TRUE(model.m_model.objects[0].hasTexture);
        }
    }
    // The names of the objects read, in file order, the editor's first child among them.
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, Serialize(Primary({objectFirst}))));
    ASSERT_EQ(model.m_model.objects.size(), 2u);
    EXPECT_EQ(model.m_model.objects[0].name, "first");
    EXPECT_EQ(model.m_model.objects[1].name, "second");
}

TEST(ReaderLifetime, ConstructedModelIsEmptyAndPlacedAtTheOrigin) {
    C3dsModel model;
    EXPECT_EQ(model.m_model.ObjectCount(), 0);
    EXPECT_EQ(model.m_model.MaterialCount(), 0);
    EXPECT_TRUE(model.m_model.objects.empty());
    EXPECT_TRUE(model.m_model.materials.empty());
    EXPECT_EQ(model.m_dTransX, 0);
    EXPECT_EQ(model.m_dTransY, 0);
    EXPECT_EQ(model.m_dTransZ, 0);
    EXPECT_EQ(model.m_dRotX, 0);
    EXPECT_EQ(model.m_dRotY, 0);
    EXPECT_EQ(model.m_dRotZ, 0);
    EXPECT_EQ(model.m_fScale, 1.0f);
}

// Handlers read their fields as the format lays them out, not clipped to their chunk's length: a
// name or a count that runs past the chunk's end is read whole, and the walk goes on after what
// was consumed (the parent adds the overrun), so the chunks that follow are still found.
TEST(ReaderAccounting, HandlersThatRunPastTheirChunkAreAbsorbedByTheWalk) {
    const Chunk red = SimpleMaterial("RED", 255, 0, 0);
    const Chunk blue = SimpleMaterial("BLUE", 0, 0, 255);
    const Chunk tri = VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});

    // An object chunk whose length covers only two characters of its name: the whole name is
    // consumed, the object's children are then met by the scene walk (and skipped), and the
    // next object is read.
    Chunk shortObject = TriangleObject("long", {});
    shortObject.lengthOverride = 8;
    // A face-material chunk whose length covers one character of the name: the name is still
    // the whole one, so the material is found; the texture coordinates after it are read.
    Chunk shortFaceMaterial = Raw(0x4130, Bytes{'B', 'L', 'U', 'E', 0});
    shortFaceMaterial.lengthOverride = 7;
    // An empty vertex list still has its 2-byte count read (here two filler bytes that the file
    // holds after it): the vertex list after them is read whole.
    Bytes meshData = Serialize(Raw(0x4110, {}));
    meshData.push_back(5);
    meshData.push_back(0);
    for (const Chunk& c : {tri, FaceList({{{0, 1, 2}}})}) Append(meshData, c);
    // A colour sub-chunk that claims the material's next chunk as its payload swallows it.
    Chunk colour = Raw(0x0011, Bytes{10, 20, 30});
    const Chunk swallowed = MaterialName("SWALLOWED");
    colour.lengthOverride = 9 + static_cast<int64_t>(Serialize(swallowed).size());

    C3dsModel model;
    const Bytes file = SceneFile(
        {red, blue, shortObject, TriangleObject("next", {}),
         Object("fm", {Mesh({tri, FaceList({{{0, 1, 2}}}, {shortFaceMaterial}), TexCoords({{1, 1}, {2, 2}, {3, 3}})})}),
         Object("count", {Raw(0x4100, meshData)}),
         Material({Raw(0xA020, {}, {colour}), swallowed}), SimpleMaterial("NEXT", 1, 2, 3)});
    ASSERT_TRUE(LoadBytes(model, file));
    const Model3ds& m = model.m_model;
    ASSERT_EQ(m.ObjectCount(), 4);
    EXPECT_EQ(m.objects[0].VertexCount(), 0);
    EXPECT_EQ(m.objects[1].VertexCount(), 3);
    EXPECT_EQ(m.objects[2].materialIndex, 1);
    EXPECT_EQ(m.objects[2].TexCoordCount(), 3);
    EXPECT_EQ(m.objects[3].VertexCount(), 3);
    EXPECT_EQ(m.objects[3].FaceCount(), 1);
    ASSERT_EQ(m.MaterialCount(), 4);
    EXPECT_EQ(m.materials[2].color[0], 10);
    EXPECT_EQ(m.materials[2].color[2], 30);
    EXPECT_EQ(m.materials[2].name, "");
    EXPECT_EQ(m.materials[3].name, "NEXT");
    // Every byte was consumed exactly once: the primary record counts the whole file.
    EXPECT_EQ(LastPrimaryChunk().bytesRead, file.size());
}
