// Reading the formats beside 3DS through the loader, without a display: the same cube in every
// format gives the same triangles, box and colours; the glTF scene reads alike in its three
// forms; the format is told by content with the extension as a hint; and hostile files end in a
// message, never in a crash, a hang or memory beyond their size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>

#include "formats/loader.h"
#include "model3ds/C3dsModel.h"
#include "support/read_summary.h"
#include "support/temp_workdir.h"
#include "support/writer_formats.h"

namespace {

using wfmt::Bytes;

struct Folder : TempFolder {
    Folder() : TempFolder("formats_test") {}
};

struct Read {
    ModelReadResult result;
    ModelFormat format = ModelFormat::Unknown;
};

Read ReadInto(C3dsModel& model, const std::string& path) {
    Read r;
    r.result = ReadModelFile(path.c_str(), model, &r.format);
    return r;
}

using readsum::Messages;
using readsum::Triangles;

// The colour a side's faces show: every corner of every face whose normal points along the
// side's normal must carry the side's colour.
void ExpectSideColours(const C3dsModel& model) {
    ASSERT_EQ(model.m_model.objects.size(), 1u);
    const Object3ds& o = model.m_model.objects[0];
    ASSERT_EQ(o.colors.size(), o.vertices.size());
    int matched = 0;
    for (const Face3ds& f : o.faces) {
        const Vector3 a = o.vertices[static_cast<size_t>(f.vertexIndex[0])], b = o.vertices[static_cast<size_t>(f.vertexIndex[1])],
                      c = o.vertices[static_cast<size_t>(f.vertexIndex[2])];
        const float n[3] = {(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                            (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                            (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        for (const wfmt::Side& side : wfmt::CubeSides()) {
            if (n[0] * side.normal[0] + n[1] * side.normal[1] + n[2] * side.normal[2] <= 0) continue;
            ++matched;
            for (int k = 0; k < 3; ++k) {
                const VertexColor3ds& col = o.colors[static_cast<size_t>(f.vertexIndex[k])];
                EXPECT_EQ(col.r, side.colour[0]);
                EXPECT_EQ(col.g, side.colour[1]);
                EXPECT_EQ(col.b, side.colour[2]);
            }
        }
    }
    EXPECT_EQ(matched, 12) << "every face faces outwards, along its side";
}

// The cube in every format: twelve triangles, the box from -1 to 1, the colours per side where
// the format holds colours.
TEST(FormatsRead, TheSameCubeInEveryFormat) {
    Folder dir;
    struct Case {
        const char* what;
        std::function<std::string()> write;
        ModelFormat format;
        bool colours;
    };
    const std::vector<Case> cases = {
        {"glTF with .bin", [&] { return wfmt::WriteGltf(dir.path, "sep", wfmt::GltfForm::Separate, false); }, ModelFormat::Gltf, true},
        {"glTF with data: URIs", [&] { return wfmt::WriteGltf(dir.path, "data", wfmt::GltfForm::DataUris, false); }, ModelFormat::Gltf, true},
        {"GLB", [&] { return wfmt::WriteGltf(dir.path, "bin", wfmt::GltfForm::Glb, false); }, ModelFormat::Glb, true},
        {"OBJ", [&] { return wfmt::WriteText(dir / "cube.obj", wfmt::CubeObj()) ? dir / "cube.obj" : ""; }, ModelFormat::Obj, true},
        {"PLY ASCII", [&] { return wfmt::WriteFile(dir / "a.ply", wfmt::CubePly(wfmt::PlyEncoding::Ascii)) ? dir / "a.ply" : ""; }, ModelFormat::Ply, true},
        {"PLY little-endian", [&] { return wfmt::WriteFile(dir / "l.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryLittle)) ? dir / "l.ply" : ""; }, ModelFormat::Ply, true},
        {"PLY big-endian", [&] { return wfmt::WriteFile(dir / "b.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryBig)) ? dir / "b.ply" : ""; }, ModelFormat::Ply, true},
        {"binary STL beginning with solid", [&] { return wfmt::WriteFile(dir / "b.stl", wfmt::CubeStl(true)) ? dir / "b.stl" : ""; }, ModelFormat::Stl, false},
        {"ASCII STL", [&] { return wfmt::WriteFile(dir / "a.STL", wfmt::CubeStl(false)) ? dir / "a.STL" : ""; }, ModelFormat::Stl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.write();
        ASSERT_FALSE(path.empty());
        C3dsModel model;
        const Read r = ReadInto(model, path);
        ASSERT_TRUE(r.result.loaded) << Messages(r.result);
        EXPECT_TRUE(r.result.messages.empty()) << Messages(r.result);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(Triangles(model), 12);
        Vector3 lo, hi;
        ASSERT_TRUE(model.DrawnBounds(lo, hi));
        EXPECT_EQ(lo.x, -1.0f);
        EXPECT_EQ(lo.y, -1.0f);
        EXPECT_EQ(lo.z, -1.0f);
        EXPECT_EQ(hi.x, 1.0f);
        EXPECT_EQ(hi.y, 1.0f);
        EXPECT_EQ(hi.z, 1.0f);
        // Normals point out of the cube, as the faces' winding says.
        const Object3ds& o = model.m_model.objects[0];
        ASSERT_EQ(o.normals.size(), o.vertices.size());
        for (const Face3ds& f : o.faces)
            for (int k = 0; k < 3; ++k) {
                const size_t v = static_cast<size_t>(f.vertexIndex[k]);
                EXPECT_GT(o.normals[v].x * o.vertices[v].x + o.normals[v].y * o.vertices[v].y + o.normals[v].z * o.vertices[v].z, 0.5f)
                    << "vertex " << v;
            }
        if (c.colours) ExpectSideColours(model);
    }
}

// The two-material scene reads alike as .gltf with .bin, with data: URIs and as .glb: one mesh
// drawn by three nodes in a tree, one textured material whose picture decodes, one red one.
TEST(FormatsRead, GltfSceneInItsThreeForms) {
    for (wfmt::GltfForm form : {wfmt::GltfForm::Separate, wfmt::GltfForm::DataUris, wfmt::GltfForm::Glb}) {
        SCOPED_TRACE(static_cast<int>(form));
        Folder dir;
        const std::string path = wfmt::WriteGltf(dir.path, "scene", form, true);
        C3dsModel model;
        const Read r = ReadInto(model, path);
        ASSERT_TRUE(r.result.loaded) << Messages(r.result);
        EXPECT_TRUE(r.result.messages.empty()) << Messages(r.result);
        ASSERT_EQ(model.m_model.ObjectCount(), 1);
        ASSERT_EQ(model.m_model.MaterialCount(), 2);
        const Material3ds& textured = model.m_model.materials[0];
        const Material3ds& red = model.m_model.materials[1];
        EXPECT_TRUE(textured.HasTextureMap());
        EXPECT_EQ(textured.sampler.magFilter, 9728);
        EXPECT_EQ(textured.sampler.wrapS, 33071);
        EXPECT_FALSE(red.HasTextureMap());
        EXPECT_EQ(red.color[0], 255);
        EXPECT_EQ(red.color[1], 0);
        // The face groups: three textured faces' worth of sides, three red.
        ASSERT_EQ(model.m_model.objects[0].faceData.groups.size(), 2u);
        EXPECT_TRUE(model.m_model.objects[0].faceData.groups[0].hasTexture);
        EXPECT_EQ(model.m_model.objects[0].faceData.groups[0].faces.size(), 6u);
        EXPECT_FALSE(model.m_model.objects[0].faceData.groups[1].hasTexture);
        // Three instances of the one mesh, in tree order, each with its parent.
        ASSERT_EQ(model.m_instances.size(), 3u);
        ASSERT_EQ(model.m_nodes.size(), 3u);
        EXPECT_EQ(model.m_nodes[2].name, "grandchild");
        EXPECT_EQ(model.m_nodes[2].parentId, 1);
        EXPECT_EQ(model.m_instances[0].parent, -1);
        EXPECT_EQ(model.m_instances[1].parent, 0);
        EXPECT_EQ(model.m_instances[2].parent, 1);
        for (const Instance3ds& in : model.m_instances) EXPECT_EQ(in.object, 0);
        // The grandchild sits at (4, 4, 0), half size: the box reaches 5 in x and y.
        Vector3 lo, hi;
        ASSERT_TRUE(model.DrawnBounds(lo, hi));
        EXPECT_FLOAT_EQ(lo.x, -1);
        EXPECT_FLOAT_EQ(hi.x, 5);
        EXPECT_FLOAT_EQ(hi.y, 4.5f);
        EXPECT_FLOAT_EQ(lo.z, -1);
        // Without a GL context the picture is found and decoded, once.
        model.UploadTextures();
        EXPECT_EQ(textured.textureReport.state, TextureState3ds::NotUploaded);
        EXPECT_EQ(textured.textureReport.pictureWidth, 2);
        EXPECT_EQ(textured.textureReport.decodes, 1);
    }
}

// The format comes from the content; the extension (in any case) only breaks ties and names the
// reader of a file whose content fits none.
TEST(FormatsRead, FormatByContentWithTheExtensionAsAHint) {
    const Bytes stl = wfmt::CubeStl(true);
    Bytes plainStl = stl;
    std::memcpy(plainStl.data(), "binary cube", 11);
    const Bytes ply = wfmt::CubePly(wfmt::PlyEncoding::Ascii);
    const std::string obj = wfmt::CubeObj();
    const Bytes glb = wfmt::Glb("{\"asset\":{\"version\":\"2.0\"}}", {});
    auto b = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    struct Case {
        const char* what;
        Bytes head;
        std::string name;
        ModelFormat want;
    };
    const std::vector<Case> cases = {
        {"binary STL whose header says solid", stl, "x.stl", ModelFormat::Stl},
        {"binary STL without an extension", stl, "x", ModelFormat::Stl},
        {"binary STL with a plain header, named .obj", plainStl, "x.obj", ModelFormat::Stl},
        {"PLY named .obj", ply, "x.obj", ModelFormat::Ply},
        {"OBJ named .txt", b(obj), "x.txt", ModelFormat::Obj},
        {"OBJ in capitals", b(obj), "X.OBJ", ModelFormat::Obj},
        {"GLB named .gltf", glb, "x.gltf", ModelFormat::Glb},
        {"glTF JSON", b(" \n{\"asset\": {}}"), "x.json", ModelFormat::Gltf},
        {"3DS magic", Bytes{0x4D, 0x4D, 6, 0, 0, 0}, "x.bin", ModelFormat::ThreeDS},
        {"text STL", b("solid x\nfacet normal 0 0 1\n"), "x.dat", ModelFormat::Stl},
        {"junk named .3ds goes to the 3DS reader", b("hello"), "x.3DS", ModelFormat::ThreeDS},
        {"junk named .ply goes to the PLY reader", b("hello"), "x.ply", ModelFormat::Ply},
        {"junk", b("hello, world"), "x.txt", ModelFormat::Unknown},
        {"empty", Bytes{}, "x", ModelFormat::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SniffModelFormat(c.head.data(), c.head.size(), c.head.size(), c.name), c.want) << c.what;
    }
    // The unknown file's one message names the formats read.
    Folder dir;
    ASSERT_TRUE(wfmt::WriteText(dir / "notes.txt", "hello, world"));
    C3dsModel model;
    const Read r = ReadInto(model, dir / "notes.txt");
    EXPECT_FALSE(r.result.loaded);
    ASSERT_EQ(r.result.messages.size(), 1u);
    EXPECT_EQ(r.result.messages[0].caption, "Error");
    for (const char* name : {"3DS", "glTF", "OBJ", "STL", "PLY"})
        EXPECT_NE(r.result.messages[0].text.find(name), std::string::npos) << r.result.messages[0].text;
}

// OBJ: usemtl makes face groups, s makes smoothing groups (a flat side and a smooth one), and a
// texture named in another case than its file is found in the model's folder.
TEST(FormatsRead, ObjGroupsSmoothingAndTexture) {
    Folder dir;
    ASSERT_TRUE(wfmt::WriteFile(dir / "wood.png", wfmt::PngBytes(4, 4, {200, 120, 40, 255})));
    ASSERT_TRUE(wfmt::WriteText(dir / "two.mtl",
                                "newmtl plain\nKd 0 0.5 1\n\nnewmtl wooden\nKd 1 1 1\nmap_Kd -s 2 3 -o 0.5 WOOD.PNG\n"));
    ASSERT_TRUE(wfmt::WriteText(dir / "two.obj",
                                "mtllib two.mtl\n"
                                "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 -1\nv 1 0 -1\n"
                                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "o first\nusemtl plain\ns 1\nf 1 2 3 4\n"
                                "usemtl wooden\ns off\nf -6/1 -5/2 -4/3\n"
                                "usemtl plain\ns 1\nf 1 5 6 2\n"
                                "g second\nusemtl wooden\nf 1/1 2/2 3/3\n"));
    C3dsModel model;
    const Read r = ReadInto(model, dir / "two.obj");
    ASSERT_TRUE(r.result.loaded) << Messages(r.result);
    EXPECT_TRUE(r.result.messages.empty()) << Messages(r.result);
    ASSERT_EQ(model.m_model.ObjectCount(), 2);
    EXPECT_EQ(model.m_model.objects[0].name, "first");
    EXPECT_EQ(model.m_model.objects[1].name, "second");
    ASSERT_EQ(model.m_model.MaterialCount(), 2);
    const Material3ds& plain = model.m_model.materials[0];
    const Material3ds& wooden = model.m_model.materials[1];
    EXPECT_EQ(plain.color[1], 128);
    EXPECT_EQ(plain.color[2], 255);
    EXPECT_EQ(wooden.textureFile, "WOOD.PNG");
    EXPECT_EQ(wooden.tiling.uScale, 2.0f);
    EXPECT_EQ(wooden.tiling.vScale, 3.0f);
    EXPECT_EQ(wooden.tiling.uOffset, 0.5f);
    // Object one: two groups (plain: the two quads, fanned into four faces; wooden: one face).
    const FaceData3ds& first = model.m_model.objects[0].faceData;
    ASSERT_EQ(first.groups.size(), 2u);
    EXPECT_EQ(first.groups[0].materialIndex, 0);
    EXPECT_EQ(first.groups[0].faces.size(), 4u);
    EXPECT_EQ(first.groups[1].materialIndex, 1);
    EXPECT_TRUE(first.groups[1].hasTexture);
    EXPECT_TRUE(first.hasSmoothing);
    ASSERT_EQ(first.smoothing.size(), 5u);
    EXPECT_EQ(first.smoothing[2], 0u) << "s off makes the face flat";
    EXPECT_NE(first.smoothing[0], 0u);
    // The flat face's corners all carry its own normal (0, 0, 1).
    ASSERT_EQ(first.cornerNormals.size(), 15u);
    for (int k = 6; k < 9; ++k) EXPECT_NEAR(first.cornerNormals[static_cast<size_t>(k)].z, 1.0f, 1e-6f);
    // The texture is found under another case and decodes (no GL context: not uploaded).
    model.UploadTextures();
    EXPECT_EQ(wooden.textureReport.state, TextureState3ds::NotUploaded);
    EXPECT_EQ(wooden.textureReport.decodes, 1) << "two objects use the picture; it is decoded once";
}

// Hostile files: each gives its message and either no model or what it soundly holds.
TEST(FormatsRead, HostileFilesEndInAMessage) {
    Folder dir;
    ASSERT_EQ(mkdir((dir / "inner").c_str(), 0755), 0);
    ASSERT_TRUE(wfmt::WriteText(dir / "secret.mtl", "newmtl red\nKd 1 0 0\n"));
    ASSERT_EQ(symlink((dir / "secret.mtl").c_str(), (dir / "inner/link.mtl").c_str()), 0);
    // Side files that are not files: reading one must neither block nor pass for empty.
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "folder.bin").c_str(), 0755), 0);
    const std::string asset = "\"asset\": {\"version\": \"2.0\"}";
    auto gltfWith = [&](const std::string& body, const Bytes& bin) {
        return "{" + asset + ", \"buffers\": [{\"byteLength\": " + std::to_string(bin.size()) +
               ", \"uri\": \"data:application/octet-stream;base64," + wfmt::Base64(bin) + "\"}], " + body + "}";
    };
    const Bytes twelveFloats(48, 0);
    const std::string triangleMesh =
        "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}]";
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    std::string stlShort(80, ' ');
    stlShort += std::string("\x10\x27\0\0", 4);  // 10000 triangles claimed
    stlShort += std::string(50 * 3, '\0');
    std::string manyCorners = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 1000000; ++i) manyCorners += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
    manyCorners += "\n";
    std::string longLine = "v 0 0 0\nv 1 0 0\nv 0 1 0\n# " + std::string(100 * 1024 * 1024, 'x') + "\nf 1 2 3\n";
    // A GLB whose binary chunk counts its own 8-byte header in its length: the chunk would end
    // past the file.
    const std::string glbOverrun = [&] {
        Bytes glb = wfmt::Glb("{" + asset + ", \"buffers\": [{\"byteLength\": 56}], \"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}], "
                              "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"}], " +
                                  triangleMesh + "}",
                              Bytes(48, 0));
        glb[glb.size() - 48 - 8] = 56;
        return std::string(glb.begin(), glb.end());
    }();
    // A triangle placed by the node (or nodes) given.
    auto placedBy = [&](const std::string& nodes) {
        return gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48}], \"accessors\": [{\"bufferView\": 0, "
                        "\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"}], \"meshes\": [{\"primitives\": "
                        "[{\"attributes\": {\"POSITION\": 0}}]}], \"nodes\": " + nodes + ", \"scenes\": [{\"nodes\": [0]}]",
                        twelveFloats);
    };

    struct Case {
        const char* what;
        std::string name, content;
        bool loaded;
        const char* message;  // a part of some message; null: none expected
        int triangles;
    };
    const std::vector<Case> cases = {
        {"accessor past its buffer", "a.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, "
                  "\"count\": 6, \"type\": \"VEC3\"}], " + triangleMesh, twelveFloats),
         true, "past the end of its buffer view", 0},
        {"buffer view past its buffer", "b.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 40, \"byteLength\": 48}], \"accessors\": [{\"bufferView\": 0, "
                  "\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"}], " + triangleMesh, twelveFloats),
         true, "past the end of its buffer", 0},
        {"stride of 0 reads packed", "c.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48, \"byteStride\": 0}], \"accessors\": [{\"bufferView\": 0, "
                  "\"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"}], " + triangleMesh, twelveFloats),
         true, nullptr, 1},
        {"indices past the vertices", "d.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}, {\"buffer\": 0, \"byteOffset\": 36, \"byteLength\": 12}], "
                  "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\"}, "
                  "{\"bufferView\": 1, \"componentType\": 5125, \"count\": 3, \"type\": \"SCALAR\"}], "
                  "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}], \"nodes\": [{\"mesh\": 0}], "
                  "\"scenes\": [{\"nodes\": [0]}]",
                  [] { Bytes b(48, 0); b[36] = 0; b[40] = 1; b[44] = 0xFF; b[45] = 0xFF; b[46] = 0xFF; b[47] = 0x7F; return b; }()),
         true, "indices past its vertices", 0},
        {"a billion vertices claimed in 100 bytes", "e.gltf",
         "{" + asset + ", \"accessors\": [{\"componentType\": 5126, \"count\": 1000000000, \"type\": \"VEC3\"}], " + triangleMesh + "}",
         true, "no bytes behind them", 0},
        // Zeros are bounded as though they were written in the file: 100 elements of 12 bytes are
        // more than a file of some 200 bytes holds.
        {"zeros of more bytes than the file", "e2.gltf",
         "{" + asset + ", \"accessors\": [{\"componentType\": 5126, \"count\": 100, \"type\": \"VEC3\"}], " + triangleMesh + "}",
         true, "no bytes behind them", 0},
        {"sparse index past the elements", "f.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48}], \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, "
                  "\"count\": 3, \"type\": \"VEC3\", \"sparse\": {\"count\": 1, \"indices\": {\"bufferView\": 0, \"componentType\": 5125}, "
                  "\"values\": {\"bufferView\": 0, \"byteOffset\": 4}}}], " + triangleMesh,
                  [] { Bytes b(48, 0); b[0] = 9; return b; }()),
         true, "sparse index", 0},
        {"an image in a buffer view past its buffer", "u.gltf",
         gltfWith("\"bufferViews\": [{\"buffer\": 0, \"byteOffset\": 40, \"byteLength\": 4000}], \"images\": [{\"bufferView\": 0, "
                  "\"mimeType\": \"image/png\"}], \"textures\": [{\"source\": 0}], \"materials\": [{\"pbrMetallicRoughness\": "
                  "{\"baseColorTexture\": {\"index\": 0}}}]", twelveFloats),
         true, "outside its buffer", 0},
        {"node cycle", "g.gltf",
         "{" + asset + ", \"nodes\": [{\"children\": [1]}, {\"children\": [0]}], \"scenes\": [{\"nodes\": [0]}]}", false, "cycle", 0},
        {"a node with two parents", "t.gltf",
         "{" + asset + ", \"nodes\": [{\"children\": [2]}, {\"children\": [2]}, {}], \"scenes\": [{\"nodes\": [0, 1]}]}", false,
         "two parents", 0},
        {"node cycle without a root", "h.gltf",
         "{" + asset + ", \"nodes\": [{}, {\"children\": [2]}, {\"children\": [1]}], \"scenes\": [{\"nodes\": [0]}]}", false, "cycle", 0},
        {"JSON nested 100000 deep", "i.gltf", "{" + asset + ", \"extras\": " + deep + "}", false, "nested", 0},
        {"buffer outside the folder", "j.gltf",
         "{" + asset + ", \"buffers\": [{\"byteLength\": 4, \"uri\": \"../../etc/passwd\"}]}", false, nullptr, 0},
        {"a buffer that is a FIFO", "fi.gltf", "{" + asset + ", \"buffers\": [{\"byteLength\": 4, \"uri\": \"pipe.bin\"}]}", false,
         "unreadable", 0},
        {"a buffer that is a folder", "fo.gltf", "{" + asset + ", \"buffers\": [{\"byteLength\": 4, \"uri\": \"folder.bin\"}]}",
         false, "unreadable", 0},
        {"buffer by URL", "k.gltf", "{" + asset + ", \"buffers\": [{\"byteLength\": 4, \"uri\": \"http://example.invalid/a.bin\"}]}",
         false, nullptr, 0},
        {"a GLB binary chunk past the end of the file", "bb.glb", glbOverrun, false, "broken", 0},
        {"a node matrix beyond float's range", "mf.gltf",
         placedBy("[{\"mesh\": 0, \"matrix\": [1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]}]"), true, "not finite", 1},
        {"a translation beyond float's range", "mt.gltf", placedBy("[{\"mesh\": 0, \"translation\": [1e39, 0, 0]}]"), true,
         "not finite", 1},
        {"node scales whose product overflows", "ms.gltf",
         placedBy("[{\"scale\": [1e200, 1e200, 1e200], \"children\": [1]}, {\"mesh\": 0, \"scale\": [1e200, 1e200, 1e200]}]"), true,
         "not finite", 1},
        {"an OBJ line of 100 MB", "l.obj", longLine, true, nullptr, 1},
        {"an f with a million corners", "m.obj", manyCorners, true, nullptr, 999998},
        {"an OBJ index of the most negative number", "v.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -9223372036854775808\nf 1 2 3\n",
         true, nullptr, 1},
        {"a PLY element of no properties claiming 10^11 entries", "w.ply",
         "ply\nformat ascii 1.0\nelement vertex 100000000000\nend_header\n", true, "no face", 0},
        {"OBJ indices past the vertices", "n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\nf 1 2 -7\nf 0 1 2\nf 1 2 3\n", true, nullptr, 1},
        {"a material library outside the folder", "o.obj", "mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true,
         "outside the model's folder", 1},
        {"a material library linked outside the folder", "inner/p.obj",
         "mtllib link.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, "outside the model's folder", 1},
        {"an STL whose count disagrees with its size", "q.stl", stlShort, true, "claims 10000 triangles", 3},
        {"an STL of no bytes", "y.stl", "", true, "no triangle", 0},
        {"an STL of half a header", "z.stl", std::string(40, ' '), true, "no triangle", 0},
        {"a PLY list count of 2^32-1", "r.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uint int vertex_indices\nend_header\n" + std::string(36, '\0') + std::string("\xff\xff\xff\xff", 4),
         true, "more than its bytes hold", 0},
        {"a PLY list count of 10^114 in ASCII", "x.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n5e114 0 1 2\n",
         true, "more than its bytes hold", 0},
        {"a PLY list count of nan in ASCII", "n.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\nnan 0 1 2\n",
         true, "ends before its elements do", 0},
        {"a PLY of a billion vertices in 100 bytes", "s.ply",
         "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\nend_header\n1\n2\n", true, "more than its bytes hold", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wfmt::WriteText(dir / c.name, c.content));
        C3dsModel model;
        const Read r = ReadInto(model, dir / c.name);
        EXPECT_EQ(r.result.loaded, c.loaded) << Messages(r.result);
        if (c.message) {
            EXPECT_NE(Messages(r.result).find(c.message), std::string::npos) << Messages(r.result);
        }
        if (!c.loaded) {
            EXPECT_FALSE(r.result.messages.empty());
        }
        EXPECT_EQ(Triangles(model), c.triangles) << Messages(r.result);
        for (const Object3ds& o : model.m_model.objects)
            for (const Face3ds& f : o.faces)
                for (int k = 0; k < 3; ++k) ASSERT_LT(static_cast<size_t>(f.vertexIndex[k]), o.vertices.size());
        for (const Material3ds& m : model.m_model.materials) EXPECT_NE(m.name, "red") << "the library outside was read";
        for (const Instance3ds& in : model.m_instances) {
            if (!in.transformed) continue;
            for (float v : in.matrix) ASSERT_TRUE(std::isfinite(v)) << "a node drawn under a matrix that is not finite";
        }
    }
}

// Forty thousand meshes of 2 MB of JSON, each naming one accessor of two million positions: the
// accessor is read only while the budget of elements the file's size allows lasts, not once per
// mesh (which takes minutes).
TEST(FormatsRead, GltfMeshesNamingOneLargeAccessorAreNotEachRead) {
    Folder dir;
    const uint64_t count = 150000;
    std::string json = "{\"asset\": {\"version\": \"2.0\"}, \"accessors\": [{\"componentType\": 5126, \"count\": " +
                       std::to_string(count) + ", "
                       "\"type\": \"VEC3\"}], \"meshes\": [";
    for (int i = 0; i < 40000; ++i) json += std::string(i ? "," : "") + "{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}";
    json += "]}";
    ASSERT_GE(json.size(), count * 12) << "the accessor's zeros need as many bytes of file as they would fill";
    ASSERT_TRUE(wfmt::WriteText(dir / "m.gltf", json));
    auto read = std::async(std::launch::async, [&] {
        C3dsModel model;
        const Read r = ReadInto(model, dir / "m.gltf");
        return std::make_pair(r.result, Triangles(model));
    });
    // A generous deadline for what takes a second or two.
    ASSERT_EQ(read.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the accessor was read once per mesh";
    const auto got = read.get();
    EXPECT_TRUE(got.first.loaded) << Messages(got.first);
    EXPECT_NE(Messages(got.first).find("more often than its size allows"), std::string::npos) << Messages(got.first);
    // Each mesh is charged its vertices twice (as corners too), within four times the file's
    // bytes and a little.
    const uint64_t meshes = (4 * json.size() + 65536) / (2 * count);
    EXPECT_EQ(static_cast<uint64_t>(got.second), meshes * (count / 3)) << "the " << meshes << " meshes the budget allows";
}

}  // namespace

namespace {

// Debian's assimp-testmodels: every glTF 2.0, OBJ, STL and PLY model there loads soundly, or is
// refused with an error (compressed geometry, a missing buffer, a node cycle); none is drawn with
// a face outside its vertices.
TEST(FormatsRead, RealModelsOfEveryFormatLoadSoundly) {
    const std::string root = "/usr/share/assimp/models";
    struct stat st;
    if (stat(root.c_str(), &st) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
    const std::string list = "/tmp/formats_real_models.txt";
    std::system(("find " + root + "/glTF2 " + root + "/OBJ " + root + "/STL " + root +
                 "/PLY -type f \\( -iname '*.gltf' -o -iname '*.glb' -o -iname '*.obj' -o -iname '*.stl' -o -iname '*.ply' \\)"
                 " | sort > " + list).c_str());
    FILE* f = std::fopen(list.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[4096];
    int loaded = 0, refused = 0;
    while (std::fgets(line, sizeof line, f)) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        SCOPED_TRACE(path);
        C3dsModel model;
        const Read r = ReadInto(model, path);
        if (!r.result.loaded) {
            ++refused;
            ASSERT_FALSE(r.result.messages.empty());
            EXPECT_EQ(r.result.messages.back().caption, "Error");
            continue;
        }
        ++loaded;
        for (const ModelMessage& m : r.result.messages) EXPECT_EQ(m.caption, "Warning") << m.text;
        for (const Object3ds& o : model.m_model.objects) {
            ASSERT_EQ(o.normals.size(), o.vertices.size());
            for (const Face3ds& face : o.faces)
                for (int k = 0; k < 3; ++k) ASSERT_LT(static_cast<size_t>(face.vertexIndex[k]), o.vertices.size());
        }
    }
    std::fclose(f);
    std::remove(list.c_str());
    EXPECT_GT(loaded, 50);
    EXPECT_LT(refused, 10);
}

}  // namespace

namespace {

std::string FileText(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

// The demo's glTF model is the writer's scene, byte for byte, and loads with its texture found.
TEST(FormatsRead, DemoGltfIsTheWritersScene) {
    std::string root = __FILE__;
    for (int i = 0; i < 3; ++i) root = root.substr(0, root.rfind('/'));
    Folder dir;
    ASSERT_FALSE(wfmt::WriteGltf(dir.path, "cubes", wfmt::GltfForm::Separate, true).empty());
    for (const char* name : {"cubes.gltf", "cubes.bin", "tex.png"})
        EXPECT_TRUE(FileText(dir / name) == FileText(root + "/demo/glTF/" + name)) << name << ": rewrite demo/glTF with the test writer";
    C3dsModel model;
    const Read r = ReadInto(model, root + "/demo/glTF/cubes.gltf");
    ASSERT_TRUE(r.result.loaded) << Messages(r.result);
    EXPECT_EQ(model.m_instances.size(), 3u);
    model.UploadTextures();
    EXPECT_EQ(model.m_model.materials[0].textureReport.state, TextureState3ds::NotUploaded);
}

}  // namespace

namespace {

// A sparse accessor replaces the values its indices name; strips and fans become triangles with
// the winding of their first; points are skipped with a message; a required extension that is
// not read is warned of.
TEST(FormatsRead, GltfSparseStripsFansAndRequiredExtensions) {
    Folder dir;
    const std::string json = wfmt::SparseStripsFanGltf();
    ASSERT_TRUE(wfmt::WriteText(dir / "s.gltf", json));
    C3dsModel model;
    const Read r = ReadInto(model, dir / "s.gltf");
    ASSERT_TRUE(r.result.loaded) << Messages(r.result);
    EXPECT_NE(Messages(r.result).find("requires the extension EXT_unknown"), std::string::npos) << Messages(r.result);
    EXPECT_NE(Messages(r.result).find("points or lines"), std::string::npos) << Messages(r.result);
    ASSERT_EQ(model.m_model.ObjectCount(), 1);
    const Object3ds& o = model.m_model.objects[0];
    ASSERT_EQ(o.vertices.size(), 4u) << "the strip and the fan share the vertices of one accessor";
    EXPECT_EQ(o.vertices[2].x, 0.5f);
    EXPECT_EQ(o.vertices[2].y, 2.0f);
    ASSERT_EQ(o.faces.size(), 4u);
    // Strip: (0 1 2), (2 1 3); fan: (0 1 2), (0 2 3).
    const int want[4][3] = {{0, 1, 2}, {2, 1, 3}, {0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(o.faces[static_cast<size_t>(f)].vertexIndex[k], want[f][k]) << f;
    // The node's matrix places the mesh: scaled by 2, moved by 1 in x.
    ASSERT_EQ(model.m_instances.size(), 1u);
    Vector3 lo, hi;
    ASSERT_TRUE(model.DrawnBounds(lo, hi));
    EXPECT_FLOAT_EQ(lo.x, 1);
    EXPECT_FLOAT_EQ(hi.x, 3);
    EXPECT_FLOAT_EQ(hi.y, 4);
}

}  // namespace

namespace {

// A glTF's buffer and image URIs are URI references: their percent escapes are decoded, once,
// before the file is looked up, the decoded name is confined to the model's folder like any
// other, and a texture is reported under the name of its file.
TEST(FormatsRead, GltfUrisArePercentDecodedAndStayConfined) {
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    const auto files = wfmt::GltfFiles("scene", wfmt::GltfForm::Separate, true);
    ASSERT_EQ(files.size(), 3u);
    const std::string json(files[0].second.begin(), files[0].second.end());
    struct Case {
        const char* what;
        std::string bufferUri, imageUri;  // as written in the JSON
        bool loaded, textured;
        const char* textureName;  // the name the material reports
    };
    const std::vector<Case> cases = {
        {"escaped spaces and a dot", "my%20scene.bin", "my%20tex%2epng", true, true, "my tex.png"},
        {"an escaped per cent is decoded once", "100%25%20scene.bin", "100%25%20tex.png", true, true, "100% tex.png"},
        {"an escaped slash is a folder", "sub%2Fscene.bin", "sub%2ftex.png", true, true, "sub/tex.png"},
        {"an escaped parent folder", "..%2Fscene.bin", "tex.png", false, false, nullptr},
        {"escaped dots", "%2E%2E/scene.bin", "tex.png", false, false, nullptr},
        {"an escaped zero before another name", "my%20scene.bin%00.png", "tex.png", false, false, nullptr},
        {"a zero in the image's name", "my%20scene.bin", "my%20tex.png%00.jpg", true, false, "my%20tex.png%00.jpg"},
        {"an image outside the folder", "my%20scene.bin", "..%2Ftex.png", true, false, "../tex.png"},
        {"a plus is itself, not a space", "a+scene.bin", "a+b%2Btex.png", true, true, "a+b+tex.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        ASSERT_EQ(mkdir((dir / "model").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "model/sub").c_str(), 0755), 0);
        // The files under the names the escapes spell, and beside the model's folder a copy that
        // an escape out of it would reach.
        for (const std::string& where : {std::string("model/"), std::string("model/sub/"), std::string("")}) {
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "my scene.bin"), files[1].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "scene.bin"), files[1].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "my tex.png"), files[2].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "tex.png"), files[2].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "100% scene.bin"), files[1].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "100% tex.png"), files[2].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "a+scene.bin"), files[1].second));
            ASSERT_TRUE(wfmt::WriteFile(dir / (where + "a+b+tex.png"), files[2].second));
        }
        const std::string text = replace(replace(json, "\"uri\": \"scene.bin\"", "\"uri\": \"" + c.bufferUri + "\""),
                                         "\"uri\": \"tex.png\"", "\"uri\": \"" + c.imageUri + "\"");
        ASSERT_TRUE(wfmt::WriteText(dir / "model/scene.gltf", text));
        C3dsModel model;
        const Read r = ReadInto(model, dir / "model/scene.gltf");
        EXPECT_EQ(r.result.loaded, c.loaded) << Messages(r.result);
        if (!c.loaded) {
            EXPECT_FALSE(r.result.messages.empty());
            continue;
        }
        EXPECT_EQ(Triangles(model), 12);
        ASSERT_EQ(model.m_model.MaterialCount(), 2);
        EXPECT_EQ(model.m_model.materials[0].textureBytes != nullptr, c.textured) << Messages(r.result);
        EXPECT_EQ(model.m_model.materials[0].textureFile, c.textureName);
    }

    // A GLB naming its buffer "a+scene.bin" beside a binary chunk of its own: the JSON chunk grows
    // by the escape, and the chunk after it must still be found.
    Folder dir;
    ASSERT_TRUE(wfmt::WriteFile(dir / "a+scene.bin", files[1].second));
    ASSERT_TRUE(wfmt::WriteFile(dir / "tex.png", files[2].second));
    for (const char* spaces : {"", " ", "  ", "   "}) {
        SCOPED_TRACE(std::string("JSON ending in ") + std::to_string(std::strlen(spaces)) + " blanks");
        const std::string text = replace(json, "\"uri\": \"scene.bin\"", "\"uri\": \"a+scene.bin\"") + spaces;
        ASSERT_TRUE(wfmt::WriteFile(dir / "scene.glb", wfmt::Glb(text, wfmt::Bytes(8, 0))));
        C3dsModel model;
        const Read r = ReadInto(model, dir / "scene.glb");
        EXPECT_TRUE(r.result.loaded) << Messages(r.result);
        EXPECT_EQ(Triangles(model), 12);
    }
}

}  // namespace
