// The reader on broken and hostile files: truncation at every offset, wrong chunk lengths,
// counts larger than their chunk, faces naming missing vertices, texture slots out of range,
// nesting without end, and normals that have no direction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model3ds/C3dsModel.h"
#include "model3ds/texture.h"
#include "support/writer3ds.h"

using namespace w3ds;

namespace {

const std::vector<Vector3> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Checks what every load must leave, whatever the file: faces inside their vertices, one
// finite normal per vertex, counts and arrays in agreement.
void ExpectSound(const C3dsModel& model) {
    const Model3ds& m = model.m_model;
    ASSERT_EQ(static_cast<size_t>(m.ObjectCount()), m.objects.size());
    ASSERT_EQ(static_cast<size_t>(m.MaterialCount()), m.materials.size());
    ASSERT_EQ(model.m_model.objects.size(), m.objects.size());
    for (const Object3ds& o : m.objects) {
        ASSERT_GE(o.VertexCount(), 0);
        ASSERT_GE(o.FaceCount(), 0);
        ASSERT_GE(o.TexCoordCount(), 0);
        ASSERT_EQ(o.normals.size(), o.vertices.size());
        for (int j = 0; j < o.FaceCount(); ++j)
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(o.faces[j].vertexIndex[k], 0);
                ASSERT_LT(o.faces[j].vertexIndex[k], o.VertexCount());
            }
        for (int i = 0; i < o.VertexCount(); ++i) {
            ASSERT_TRUE(std::isfinite(o.normals[i].x) && std::isfinite(o.normals[i].y) &&
                        std::isfinite(o.normals[i].z))
                << "vertex " << i;
        }
        ASSERT_TRUE(o.materialIndex >= -1 && o.materialIndex < m.MaterialCount() + (m.MaterialCount() == 0));
        if (o.hasTexture) {
            ASSERT_GE(o.materialIndex, 0);
            ASSERT_LT(o.materialIndex, m.MaterialCount());
        }
    }
}

// The length of a vector of Vector3 normals' entry.
double Length(Vector3 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

}  // namespace

// Every prefix of the sample files loads without a fault, reads at most what the whole file
// holds, and the whole file gives the full counts.
TEST(ReaderTruncation, EveryPrefixOfEverySampleLoadsSoundly) {
    for (const auto& fixture : SampleFixtures()) {
        SCOPED_TRACE(fixture.first);
        const Bytes& full = fixture.second;
        C3dsModel whole;
        ASSERT_TRUE(LoadBytes(whole, full));
        const FileCounts counts = CountChunks(full);
        for (size_t size = 0; size <= full.size(); ++size) {
            SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
            C3dsModel model;
            const bool loaded = LoadBytes(model, Bytes(full.begin(), full.begin() + size));
            EXPECT_EQ(loaded, size >= 2);
            ExpectSound(model);
            EXPECT_LE(model.m_model.ObjectCount(), whole.m_model.ObjectCount());
            EXPECT_LE(model.m_model.MaterialCount(), whole.m_model.MaterialCount());
            for (int i = 0; i < model.m_model.ObjectCount(); ++i) {
                EXPECT_LE(model.m_model.objects[i].VertexCount(), whole.m_model.objects[i].VertexCount());
                EXPECT_LE(model.m_model.objects[i].TexCoordCount(), whole.m_model.objects[i].TexCoordCount());
            }
            if (loaded) {
                EXPECT_EQ(LastPrimaryChunk().id, 0x4D4D);
            }
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(static_cast<size_t>(whole.m_model.ObjectCount()), counts.objects.size());
    }
}

// A face list far longer than one read (60000 faces) cut anywhere: before its data, inside a
// face, at a face boundary, late in the list, one byte short. The faces before the cut are as
// written, the face at the cut keeps the bytes that arrived, the rest are zero; the count is the
// chunk's, and the walk ends there.
TEST(ReaderTruncation, LongFaceListCutAnywhereKeepsWhatArrived) {
    std::vector<Vector3> vertices;
    for (int i = 0; i < 64; ++i) vertices.push_back({static_cast<float>(i), static_cast<float>(i % 7), 1.0f});
    std::vector<std::array<uint16_t, 3>> faces;
    for (int j = 0; j < 60000; ++j)
        faces.push_back({static_cast<uint16_t>(j % 64), static_cast<uint16_t>((j * 7 + 1) % 64),
                         static_cast<uint16_t>((j * 13 + 2) % 64)});
    const Bytes full = SceneFile({Object("o", {Mesh({VertexList(vertices), FaceList(faces)})})});
    // The face data is the file's last 60000 * 8 bytes.
    const size_t data = full.size() - 60000 * 8;
    for (size_t cut : {data, data + 5, data + 8 * 25000, data + 8 * 25000 + 3, data + 8 * 59999 + 6, full.size() - 1}) {
        SCOPED_TRACE("cut after " + std::to_string(cut - data) + " bytes of face data");
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut))));
        ExpectSound(model);
        ASSERT_EQ(model.m_model.ObjectCount(), 1);
        const Object3ds& o = model.m_model.objects[0];
        ASSERT_EQ(o.FaceCount(), 60000);
        Bytes arrived(full.begin() + static_cast<ptrdiff_t>(data), full.begin() + static_cast<ptrdiff_t>(cut));
        arrived.resize(60000 * 8, 0);
        for (int j = 0; j < 60000; ++j)
            for (int k = 0; k < 3; ++k) {
                const int32_t want = arrived[static_cast<size_t>(j) * 8 + 2 * k] | (arrived[static_cast<size_t>(j) * 8 + 2 * k + 1] << 8);
                ASSERT_EQ(o.faces[j].vertexIndex[k], want) << "face " << j << " corner " << k;
            }
    }
}

// Chunk lengths of zero, below the header size and far beyond the file: the walk makes
// progress past them or stops, and reads what the accounting lets it.
TEST(ReaderLengths, ZeroShortAndOversizedLengthsTable) {
    struct Case {
        const char* what;
        int64_t unknownLength;  // length written for an empty unknown chunk before the object
        int64_t primaryLength;  // -1: the true length
        int objects;
    };
    const Case cases[] = {
        {"unknown chunk of length 0", 0, -1, 1},
        {"unknown chunk of length 1", 1, -1, 1},
        {"unknown chunk of length 5", 5, -1, 1},
        {"unknown chunk of its true length", -1, -1, 1},
        {"unknown chunk longer than the file", 0xFFFFFFFFll, -1, 0},
        {"primary of length 0", -1, 0, 0},
        {"primary of length 5", -1, 5, 0},
        {"primary longer than the file", -1, 0xFFFFFFFFll, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chunk unknown = Raw(0x7777, {});
        unknown.lengthOverride = c.unknownLength;
        Chunk primary = Primary({Version(3), Editor({unknown, Object("o", {Mesh({VertexList(kTriangle),
                                                                                FaceList({{{0, 1, 2}}})})})})});
        primary.lengthOverride = c.primaryLength;
        C3dsModel model;
        EXPECT_TRUE(LoadBytes(model, Serialize(primary)));
        ExpectSound(model);
        EXPECT_EQ(model.m_model.ObjectCount(), c.objects);
        if (c.objects == 1) {
            EXPECT_EQ(model.m_model.objects[0].VertexCount(), 3);
            EXPECT_EQ(model.m_model.objects[0].FaceCount(), 1);
        }
    }
}

// Counts larger than their chunk can hold are clipped to what it holds: nothing is read past
// the chunk, so the chunk after it is still found.
TEST(ReaderLengths, CountsAreClippedToTheirChunk) {
    Bytes vertexData;
    PutU16(vertexData, 65535);
    for (float f : {1.0f, 2.0f, 3.0f}) PutF32(vertexData, f);  // room for one vertex: 20 bytes in all
    Bytes texData;
    PutU16(texData, 65535);
    PutF32(texData, 0.5f);
    PutF32(texData, 0.25f);
    PutF32(texData, 9.0f);  // half an entry: not read as one
    Bytes faceData;
    PutU16(faceData, 65535);
    for (uint16_t v : {0, 0, 0, 7}) PutU16(faceData, v);
    const Chunk vertices = Raw(0x4110, vertexData);
    ASSERT_EQ(Serialize(vertices).size(), 20u);
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({Object("o", {Mesh({vertices, Raw(0x4140, texData),
                                                               Raw(0x4120, faceData),
                                                               FaceMaterial("M", {0})})}),
                                            SimpleMaterial("late", 1, 2, 3)})));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.ObjectCount(), 1);
    const Object3ds& o = model.m_model.objects[0];
    ASSERT_EQ(o.VertexCount(), 1);
    EXPECT_EQ(o.vertices[0].x, 1.0f);
    EXPECT_EQ(o.vertices[0].y, 3.0f);
    EXPECT_EQ(o.vertices[0].z, -2.0f);
    ASSERT_EQ(o.TexCoordCount(), 1);
    EXPECT_EQ(o.texCoords[0].u, 0.5f);
    EXPECT_EQ(o.FaceCount(), 1);
    // The material after the object is found, so nothing was swallowed.
    EXPECT_EQ(model.m_model.MaterialCount(), 1);
}

// Faces naming vertices that do not exist are dropped before the normals, counted per object,
// and the faces that remain keep their order.
TEST(ReaderMends, FacesNamingMissingVerticesAreDropped) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(
        model, SceneFile({Object("bad", {Mesh({VertexList(kTriangle),
                                               FaceList({{{0, 1, 2}}, {{0, 1, 3}}, {{65535, 0, 1}}, {{2, 1, 0}}})})}),
                          Object("good", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}})})}),
                          Object("faces only", {Mesh({FaceList({{{0, 1, 2}}})})})})));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.ObjectCount(), 3);
    const Object3ds& bad = model.m_model.objects[0];
    ASSERT_EQ(bad.FaceCount(), 2);
    EXPECT_EQ(bad.faces[0].vertexIndex[0], 0);
    EXPECT_EQ(bad.faces[1].vertexIndex[0], 2);
    EXPECT_EQ(model.m_model.objects[0].droppedFaceCount, 2);
    EXPECT_EQ(model.m_model.objects[1].droppedFaceCount, 0);
    EXPECT_EQ(model.m_model.objects[2].droppedFaceCount, 1);
    EXPECT_EQ(model.m_model.objects[2].FaceCount(), 0);
    // Faces (0,1,2) and (2,1,0) point opposite ways: their sum is zero, and so is the normal.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Length(bad.normals[i]), 0.0);
}

// Only materials 0 to 99 own a texture slot: a textured material further on is left untextured,
// though the object still names it.
// Any number of materials may own a texture: the hundred and first is as textured as the first.
TEST(ReaderMends, TexturedMaterialsHaveNoCap) {
    std::vector<Chunk> editor;
    for (int i = 0; i <= 100; ++i)
        editor.push_back(SimpleMaterial("M" + std::to_string(i), 1, 1, 1, i >= 99 ? "t.bmp" : ""));
    editor.push_back(Object("last", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, {FaceMaterial("M100", {0})})})}));
    editor.push_back(Object("99", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, {FaceMaterial("M99", {0})})})}));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile(editor)));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.MaterialCount(), 101);
    ASSERT_EQ(model.m_model.ObjectCount(), 2);
    EXPECT_EQ(model.m_model.objects[0].materialIndex, 100);
    EXPECT_TRUE(model.m_model.objects[0].hasTexture);
    ASSERT_EQ(model.m_model.objects[0].faceData.groups.size(), 1u);
    EXPECT_TRUE(model.m_model.objects[0].faceData.groups[0].hasTexture);
    EXPECT_EQ(model.m_model.objects[1].materialIndex, 99);
    EXPECT_TRUE(model.m_model.objects[1].hasTexture);
}

// An object that named a textured material and then a name not found ends untextured, so drawing
// never reads outside the materials; a later plain material that exists keeps the flag.
TEST(ReaderMends, TextureFlagNeedsAMaterialAtTheEnd) {
    std::vector<Chunk> editor;
    for (int i = 0; i <= 100; ++i) editor.push_back(SimpleMaterial("M" + std::to_string(i), 1, 1, 1, i == 5 ? "t.bmp" : ""));
    auto object = [&](std::vector<Chunk> faceMaterials) {
        return Object("o", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, std::move(faceMaterials))})});
    };
    editor.push_back(object({FaceMaterial("M5", {0}), FaceMaterial("NONE", {0})}));
    editor.push_back(object({FaceMaterial("M5", {0}), FaceMaterial("M100", {0})}));
    editor.push_back(object({FaceMaterial("M5", {0}), FaceMaterial("M7", {0})}));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile(editor)));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.ObjectCount(), 3);
    EXPECT_EQ(model.m_model.objects[0].materialIndex, -1);
    EXPECT_FALSE(model.m_model.objects[0].hasTexture);
    EXPECT_EQ(model.m_model.objects[1].materialIndex, 100);
    EXPECT_TRUE(model.m_model.objects[1].hasTexture);
    EXPECT_EQ(model.m_model.objects[2].materialIndex, 7);
    EXPECT_TRUE(model.m_model.objects[2].hasTexture);
}

// depth chunks of one id, each holding lead bytes and then the next one; the innermost holds
// inner. Built front to back, so very deep nests cost no more than their size.
static Bytes Nest(uint16_t id, int depth, const Bytes& lead, const Bytes& inner) {
    Bytes out;
    const size_t per = 6 + lead.size();
    const size_t total = per * depth + inner.size();
    for (int i = 0; i < depth; ++i) {
        PutU16(out, id);
        PutU32(out, static_cast<uint32_t>(total - per * i));
        out.insert(out.end(), lead.begin(), lead.end());
    }
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

// Container chunks nested without end are skipped beyond a fixed depth instead of recursed
// into; shallow nesting is read as usual, and the walk comes back up in step.
TEST(ReaderMends, DeepNestingIsSkippedNotRecursed) {
    struct Case {
        const char* what;
        uint16_t id;
        int depth;
        bool read;
    };
    const Case cases[] = {
        {"20 meshes", 0x4100, 20, true},       {"40 meshes", 0x4100, 40, false},
        {"20000 meshes", 0x4100, 20000, false}, {"20 texture maps", 0xA200, 20, true},
        {"40 texture maps", 0xA200, 40, false}, {"20000 texture maps", 0xA200, 20000, false},
        {"20 editors", 0x3D3D, 20, true},      {"40 editors", 0x3D3D, 40, false},
        {"20000 editors", 0x3D3D, 20000, false},
    };
    Bytes meshVersion = Serialize(Raw(0x3D3E, Bytes{3, 0, 0, 0}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int meshes = c.id == 0x4100 ? c.depth : 0;
        const int maps = c.id == 0xA200 ? c.depth : 0;
        const int editors = c.id == 0x3D3D ? c.depth : 0;
        Bytes objectData;
        PutString(objectData, "o");
        const Bytes mesh = Nest(0x4100, meshes, {}, Serialize(Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}})})));
        objectData.insert(objectData.end(), mesh.begin(), mesh.end());
        const Chunk material =
            Material({MaterialName("M"), Raw(0xA200, Nest(0xA200, maps, {}, Serialize(TextureMap("deep.bmp"))))});
        const Bytes editor =
            Nest(0x3D3D, editors, meshVersion, Serialize(Editor({material, Raw(0x4000, objectData), Object("after", {})})));
        C3dsModel model;
        ASSERT_TRUE(LoadBytes(model, Serialize(Raw(0x4D4D, editor))));
        ExpectSound(model);
        const Model3ds& m = model.m_model;
        if (c.id == 0x3D3D) {
            EXPECT_EQ(m.ObjectCount(), c.read ? 2 : 0);
        } else {
            ASSERT_EQ(m.ObjectCount(), 2);
            ASSERT_EQ(m.MaterialCount(), 1);
            EXPECT_EQ(m.objects[0].VertexCount(), c.id == 0x4100 && !c.read ? 0 : 3);
            EXPECT_EQ(m.materials[0].textureFile, c.id == 0xA200 && !c.read ? "" : "deep.bmp");
        }
        EXPECT_EQ(LastPrimaryChunk().id, 0x4D4D);
        EXPECT_EQ(LastPrimaryChunk().bytesRead, LastPrimaryChunk().length);
    }
}

// Vertices without a direction get the zero normal, never NaN: unused vertices, faces whose
// normals cancel, degenerate faces, and coordinates that are not finite.
TEST(ReaderMends, NormalsWithoutDirectionAreZero) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(
        model, SceneFile({Object("unused", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}),
                                                  FaceList({{{0, 1, 2}}})})}),
                          Object("degenerate", {Mesh({VertexList({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}),
                                                      FaceList({{{0, 1, 2}}, {{0, 0, 1}}})})}),
                          Object("not finite", {Mesh({VertexList({{nan, 0, 0}, {1, 0, 0}, {0, inf, 0}}),
                                                      FaceList({{{0, 1, 2}}})})})})));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.ObjectCount(), 3);
    const Object3ds& unused = model.m_model.objects[0];
    EXPECT_NEAR(Length(unused.normals[0]), 1.0, 1e-6);
    EXPECT_EQ(Length(unused.normals[3]), 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Length(model.m_model.objects[1].normals[i]), 0.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Length(model.m_model.objects[2].normals[i]), 0.0);
}

// Repeated array chunks in one object replace the earlier arrays (the sanitizer build shows
// that nothing leaks) and the last one wins.
TEST(ReaderMends, RepeatedArrayChunksReplaceTheEarlierOnes) {
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(
        model, SceneFile({Object("o", {Mesh({VertexList(kTriangle), TexCoords({{0, 0}}), FaceList({{{0, 1, 2}}}),
                                             VertexList({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}),
                                             TexCoords({{1, 1}, {2, 2}}), FaceList({{{1, 3, 2}}, {{0, 1, 2}}})})})})));
    ExpectSound(model);
    const Object3ds& o = model.m_model.objects[0];
    EXPECT_EQ(o.VertexCount(), 4);
    EXPECT_EQ(o.vertices[3].x, 2.0f);
    EXPECT_EQ(o.TexCoordCount(), 2);
    EXPECT_EQ(o.texCoords[1].u, 2.0f);
    EXPECT_EQ(o.FaceCount(), 2);
    EXPECT_EQ(o.faces[0].vertexIndex[1], 3);
}

// A name without a terminating zero runs on to the next zero byte, whatever its chunk says, so
// the walk loses its step; the load still ends soundly and the material before it is kept.
TEST(ReaderMends, UnterminatedNamesLoadSoundly) {
    Chunk name = Raw(0x4000, Bytes(400, 'x'));  // an object name without its zero, no children
    Chunk faceMaterial = Raw(0x4130, Bytes(3, 'M'));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({SimpleMaterial("MMM", 1, 2, 3), name,
                                            Object("o", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, {faceMaterial}),
                                                               TexCoords({{1, 1}, {2, 2}})})})})));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.MaterialCount(), 1);
    EXPECT_EQ(model.m_model.materials[0].name, "MMM");
    ASSERT_GE(model.m_model.ObjectCount(), 1);
    EXPECT_EQ(model.m_model.objects[0].VertexCount(), 0);
}

// A colour sub-chunk claiming more than the file holds consumes the rest of the file: the
// colour is still its first three bytes and the load ends soundly.
TEST(ReaderMends, ColourSubChunkLongerThanTheFile) {
    Chunk colour = Raw(0x0011, Bytes{10, 20, 30});
    colour.lengthOverride = 5000;
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile({Material({Raw(0xA020, {}, {colour}), MaterialName("AFTER")}),
                                            SimpleMaterial("NEXT", 1, 2, 3)})));
    ExpectSound(model);
    ASSERT_EQ(model.m_model.MaterialCount(), 1);
    EXPECT_EQ(model.m_model.materials[0].color[0], 10);
    EXPECT_EQ(model.m_model.materials[0].color[2], 30);
    EXPECT_EQ(model.m_model.materials[0].name, "");
}

// Names come out of the file as UTF-8, whatever code page 936 bytes they held: a trail byte of
// 0x5C is part of its character, so a texture name keeps its last component whole.
TEST(ReaderNames, CodePageNamesBecomeUtf8) {
    std::vector<Chunk> editor;
    editor.push_back(SimpleMaterial("\xb9\xa6", 1, 1, 1, "maps\\\x81\x5c.bmp"));
    editor.push_back(Object("\xb9\xa6", {Mesh({VertexList(kTriangle), FaceList({{{0, 1, 2}}}, {FaceMaterial("\xb9\xa6", {0})})})}));
    C3dsModel model;
    ASSERT_TRUE(LoadBytes(model, SceneFile(editor)));
    ASSERT_EQ(model.m_model.MaterialCount(), 1);
    EXPECT_EQ(model.m_model.materials[0].name, "\xe5\x8a\x9f");
    EXPECT_EQ(model.m_model.materials[0].textureFile, "maps\\\xe4\xb9\x97.bmp");
    ASSERT_EQ(model.m_model.ObjectCount(), 1);
    EXPECT_EQ(model.m_model.objects[0].name, "\xe5\x8a\x9f");
    EXPECT_EQ(model.m_model.objects[0].materialIndex, 0) << "materials are found by the file's own bytes";
    EXPECT_STREQ(TextureNameInFolder(model.m_model.materials[0].textureFile.c_str()), "\xe4\xb9\x97.bmp");
}
