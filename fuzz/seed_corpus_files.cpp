// The seeds: the test writer's 3DS fixtures and one file holding every chunk the reader knows;
// small pictures of each format and variant the decoders take; model folders for the texture
// lookup, each a 3DS file whose folder entries make the textures it names; the other formats'
// models, from their test writers.
#include "seed_corpus_files.h"

#include <limits>

#include "folder_entries.h"
#include "support/writer3ds.h"
#include "support/writer_formats.h"
#include "unit/picture_test_images.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A w x h test pattern with a pure black quarter (the texels that load as transparent).
testimg::Bytes Pattern(int w, int h) {
    return testimg::Pattern(w, h, [w, h](int x, int y, unsigned char* p) {
        const bool black = x < w / 2 && y < h / 2;
        p[0] = black ? 0 : static_cast<unsigned char>(40 * x);
        p[1] = black ? 0 : static_cast<unsigned char>(50 * y);
        p[2] = black ? 0 : 200;
    });
}

// A CMYK JPEG (libjpeg writes an Adobe marker with it, and stores the values inverted).
Bytes MakeCmykJpeg(int w, int h) {
    Bytes cmyk(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                cmyk[(static_cast<size_t>(y) * w + x) * 4 + k] = static_cast<unsigned char>(40 * k + 20 * x + 10 * y);
    return testimg::CompressJpeg(w, h, cmyk, 4, JCS_CMYK, [](jpeg_compress_struct&) {});
}

// A material named by a quad whose texture is the given file name.
std::vector<w3ds::Chunk> TexturedQuad(const std::string& material, const std::string& file, float z) {
    using namespace w3ds;
    Chunk quad = Object(material + "_quad",
                        {Mesh({VertexList({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}),
                               TexCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                               FaceList({{{0, 1, 2}}, {{0, 2, 3}}}, {FaceMaterial(material, {0, 1})})})});
    return {SimpleMaterial(material, 255, 255, 255, file), quad};
}

w3ds::Chunk Entry(uint16_t id, const std::string& name, const Bytes& rest = {}, std::vector<w3ds::Chunk> children = {}) {
    Bytes data;
    w3ds::PutString(data, name);
    data.insert(data.end(), rest.begin(), rest.end());
    return w3ds::Raw(id, data, std::move(children));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A model folder: a scene of textured quads, one per (material, texture name), and entries.
Bytes Folder(const std::vector<std::pair<std::string, std::string>>& textures, std::vector<w3ds::Chunk> entries) {
    std::vector<w3ds::Chunk> editor;
    float z = 0;
    for (const auto& t : textures) {
        for (w3ds::Chunk& c : TexturedQuad(t.first, t.second, z)) editor.push_back(std::move(c));
        z += 1;
    }
    std::vector<w3ds::Chunk> top = {w3ds::Version(3), w3ds::Editor(std::move(editor))};
    for (w3ds::Chunk& e : entries) top.push_back(std::move(e));
    return w3ds::Serialize(w3ds::Primary(std::move(top)));
}

// One scene with every chunk the reader reads: version, mesh version, materials with name,
// 24-bit and float colours, a tiled texture map; an object with vertices, its frame, texture
// coordinates, faces with their material and smoothing; a keyframer whose node has a header,
// instance name, pivot, id and the three tracks.
Bytes EveryChunk() {
    using namespace w3ds;
    w3ds::BoxOptions box;
    box.sideMaterials = {"RED", "TILED", "RED", "FLOAT", "", "TILED"};
    box.sideMasks = {1, 2, 1, 4, 0, 3};
    Chunk cube = BoxObject("cube", box);
    cube.children[0].children.push_back(MeshFrame({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    NodeDesc node;
    node.name = "cube";
    node.id = 0;
    node.pivot = {0.5f, 0, 0};
    node.position = {1, 2, 3};
    node.angle = 0.25f;
    node.scale = {1, 1, 2};
    node.instance = "first";
    return Serialize(Primary({Version(3),
                              Editor({SimpleMaterial("RED", 200, 30, 30),
                                      Material({MaterialName("TILED"), Diffuse24(255, 255, 255),
                                                TiledTextureMap("tex.bmp", 2, 3, 0.5f, 0.25f, 45)}),
                                      Material({MaterialName("FLOAT"), DiffuseFloat(0.25f, 0.5f, 1)}), cube}),
                              Keyframer({ObjectNode(node)})}));
}

// A fan of 70 faces around one vertex, each with a smoothing mask of its own: more distinct
// masks meet at that vertex than the corner normals combine.
Bytes ManyMasks() {
    using namespace w3ds;
    std::vector<Vector3> vertices = {{0, 0, 0}};
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<uint32_t> masks;
    for (int i = 0; i <= 70; ++i) vertices.push_back({static_cast<float>(i % 7), static_cast<float>(i / 7), (i % 3) * 0.5f});
    for (uint16_t i = 1; i <= 70; ++i) {
        faces.push_back({0, i, static_cast<uint16_t>(i + 1)});
        masks.push_back(i);
    }
    return SceneFile({Object("fan", {Mesh({VertexList(vertices), FaceList(faces, {SmoothingMasks(masks)})})})});
}

// Faces that name missing vertices ahead of ones that exist, with materials and masks that must
// move down with the kept faces.
Bytes DroppedFaces() {
    using namespace w3ds;
    return SceneFile({SimpleMaterial("A", 200, 0, 0), SimpleMaterial("B", 0, 200, 0),
                      Object("gaps", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}),
                                            FaceList({{{0, 9, 1}}, {{0, 1, 2}}, {{7, 7, 7}}, {{1, 3, 2}}},
                                                     {FaceMaterial("A", {0, 1}), FaceMaterial("B", {2, 3}),
                                                      SmoothingMasks({1, 2, 4, 8})})})})});
}

// A file that ends inside its face list, though its chunks claim more.
Bytes CutShort() {
    using namespace w3ds;
    std::vector<std::array<uint16_t, 3>> faces;
    for (uint16_t i = 0; i < 40; ++i) faces.push_back({0, 1, 2});
    Bytes file = SceneFile({Object("cut", {Mesh({VertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), FaceList(faces)})})});
    file.resize(file.size() - 100);
    return file;
}

// Nodes whose matrices cannot place their mesh: a singular mesh frame, a node scaled to nothing,
// a position that is not a number, and a frame so small that the mesh's matrix leaves floats.
Bytes OddFrames() {
    using namespace w3ds;
    auto mesh = [](const std::string& name, const std::array<float, 12>& frame) {
        Chunk box = BoxObject(name, BoxOptions{});
        box.children[0].children.push_back(MeshFrame(frame));
        return box;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    NodeDesc singularFrame, flat, notANumber, tiny;
    singularFrame.name = "zero";
    singularFrame.position = {1, 0, 0};
    flat.name = "flat";
    flat.scale = {0, 1, 1};
    notANumber.name = "nan";
    notANumber.position = {nan, 0, 0};
    tiny.name = "tiny";
    tiny.scale = {1e30f, 1e30f, 1e30f};
    return Serialize(Primary({Version(3),
                              Editor({mesh("zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                      mesh("flat", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                                      mesh("nan", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}),
                                      mesh("tiny", {1e-30f, 0, 0, 0, 1e-30f, 0, 0, 0, 1e-30f, 0, 0, 0})}),
                              Keyframer({ObjectNode(singularFrame), ObjectNode(flat), ObjectNode(notANumber),
                                         ObjectNode(tiny)})}));
}

// Editors nested past the reader's depth limit, each holding a keyframer, a material and an
// object, and a material whose texture maps nest past it too.
Bytes DeepNesting() {
    using namespace w3ds;
    Chunk maps = TextureMap("deep.bmp");
    for (int i = 0; i < 34; ++i) maps = Raw(0xA200, {}, {maps});
    Chunk inner = Raw(0x3D3D);
    for (int i = 0; i < 34; ++i) inner = Raw(0x3D3D, {}, {inner, Raw(0xB000), Raw(0xAFFF), Object("o", {})});
    return Serialize(Primary({Version(3), Editor({Material({MaterialName("MAPS"), maps}), inner})}));
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> SeedCorpusFiles(const Bytes& checkerBmp) {
    using namespace folder_entries;
    std::vector<std::pair<std::string, Bytes>> files;
    for (auto& fixture : w3ds::SampleFixtures()) files.emplace_back("reader/" + fixture.first, std::move(fixture.second));
    files.emplace_back("reader/every_chunk.3ds", EveryChunk());
    files.emplace_back("reader/many_masks.3ds", ManyMasks());
    files.emplace_back("reader/dropped_faces.3ds", DroppedFaces());
    files.emplace_back("reader/cut_short.3ds", CutShort());
    files.emplace_back("reader/odd_frames.3ds", OddFrames());
    files.emplace_back("reader/deep_nesting.3ds", DeepNesting());

    // Pictures: each decoder and the variants it handles apart.
    const Bytes bmp = testimg::MakeBmp(5, 3, Pattern(5, 3));
    const Bytes png = testimg::MakePngRgb(6, 4, Pattern(6, 4));
    const Bytes jpeg = testimg::MakeJpeg(16, 8, Pattern(16, 8));
    const Bytes tga = testimg::MakeTga(4, 4, Pattern(4, 4), true);
    files.emplace_back("picture/odd.bmp", bmp);
    files.emplace_back("picture/top_down.bmp", testimg::MakeBmpBits(5, 3, Pattern(5, 3), 24, true));
    files.emplace_back("picture/one_bit.bmp", testimg::MakeBmpBits(8, 2, testimg::Quadrants(8, 2), 1, false));
    files.emplace_back("picture/palette.bmp", testimg::MakeBmpBits(4, 4, Pattern(4, 4), 8, false));
    files.emplace_back("picture/thirty_two.bmp", testimg::MakeBmpBits(3, 3, Pattern(3, 3), 32, false));
    files.emplace_back("picture/small.tga", tga);
    files.emplace_back("picture/bottom_up.tga", testimg::MakeTga(3, 2, Pattern(3, 2), false));
    files.emplace_back("picture/small.png", png);
    const Bytes grey16 = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00};
    files.emplace_back("picture/grey16.png", testimg::MakePng(2, 2, PNG_COLOR_TYPE_GRAY, 16, grey16));
    const Bytes greyAlpha = {0, 0, 255, 255, 128, 0, 64, 200};
    files.emplace_back("picture/grey_alpha.png", testimg::MakePng(2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, greyAlpha));
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const Bytes paletteRows = {0x1B, 0xE4};  // 2-bit indices, four to a byte
    files.emplace_back("picture/palette_trns.png",
                       testimg::MakePng(4, 2, PNG_COLOR_TYPE_PALETTE, 2, paletteRows, palette, Bytes{0, 128}));
    Bytes rgbaRows;
    for (int i = 0; i < 3 * 3; ++i) rgbaRows.insert(rgbaRows.end(), {static_cast<uint8_t>(i * 28), 10, 200, static_cast<uint8_t>(i * 30)});
    files.emplace_back("picture/interlaced_rgba.png",
                       testimg::MakePng(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgbaRows, {}, {}, true));
    files.emplace_back("picture/small.jpg", jpeg);
    files.emplace_back("picture/progressive.jpg", testimg::MakeJpeg(16, 16, Pattern(16, 16), true));
    // The same JPEG without its end-of-image marker (two bytes).
    files.emplace_back("picture/no_end_marker.jpg", Bytes(jpeg.begin(), jpeg.end() - 2));
    files.emplace_back("picture/checker.bmp", checkerBmp);
    files.emplace_back("picture/cmyk.jpg", MakeCmykJpeg(8, 8));


    // Model folders for the texture lookup.
    files.emplace_back("texture/found.3ds", Folder({{"TEX", "tex.bmp"}}, {Entry(kFile, "tex.bmp", bmp)}));
    files.emplace_back("texture/working_folder.3ds",
                       Folder({{"TEX", "tex.bmp"}, {"LINK", "up.png"}},
                              {w3ds::Raw(kWorkingFolder), Entry(kFile, "TEX.BMP", bmp),
                               Entry(kLink, "up.png", Text("../outside/secret.bmp"))}));
    files.emplace_back("texture/case.3ds",
                       Folder({{"A", "Wood.PNG"}, {"B", "STONE.jpg"}},
                              {Entry(kFile, "wood.png", png), Entry(kFile, "Stone.JPG", jpeg)}));
    files.emplace_back("texture/link_inside.3ds",
                       Folder({{"A", "a.tga"}}, {Entry(kLink, "a.tga", Text("sub/real.tga")),
                                                 Entry(kFolder, "sub", {}, {Entry(kFile, "real.tga", tga)})}));
    files.emplace_back("texture/link_outside.3ds",
                       Folder({{"A", "secret.bmp"}, {"B", "abs.bmp"}},
                              {Entry(kLink, "secret.bmp", Text("../outside/secret.bmp")),
                               Entry(kLink, "abs.bmp", Text("/etc/passwd"))}));
    files.emplace_back("texture/not_files.3ds",
                       Folder({{"A", "pipe.bmp"}, {"B", "dir.bmp"}, {"C", "loop.bmp"}, {"D", "missing.bmp"}},
                              {Entry(kFifo, "pipe.bmp"), Entry(kFolder, "dir.bmp"), Entry(kLink, "loop.bmp", Text("loop.bmp")),
                               Entry(kLink, "missing.bmp", Text("nowhere.bmp"))}));
    files.emplace_back("texture/paths_in_names.3ds",
                       Folder({{"A", "..\\outside\\secret.bmp"}, {"B", "sub\\real.bmp"}, {"C", "C:\\maps\\tex.jpg"},
                               {"D", "http://example.com/x.png"}, {"E", ".."}},
                              {Entry(kFile, "secret.bmp", bmp), Entry(kFile, "tex.jpg", jpeg),
                               Entry(kFolder, "sub", {}, {Entry(kFile, "real.bmp", bmp)})}));
    // A code page 936 name ("\xce\xc4" is one character) found under its UTF-8 name.
    files.emplace_back("texture/code_page.3ds",
                       Folder({{"A", "\xce\xc4.bmp"}, {"B", "\xff\xfe.bmp"}}, {Entry(kFile, "\xe6\x96\x87.bmp", bmp)}));
    files.emplace_back("texture/not_pictures.3ds",
                       Folder({{"A", "empty.png"}, {"B", "short.jpg"}, {"C", "text.bmp"}, {"D", "huge.bmp"}},
                              {Entry(kFile, "empty.png"), Entry(kFile, "short.jpg", Bytes(jpeg.begin(), jpeg.begin() + 40)),
                               Entry(kFile, "text.bmp", Text("BM not a picture")),
                               Entry(kFile, "huge.bmp", testimg::MakeBmp(5, 3, Pattern(5, 3), 20000, 20000))}));
    // The other formats' readers: the test writers' cube in each form and encoding, the glTF
    // scene of textured and plain materials and a node tree, an OBJ of every statement kind.
    auto addGltf = [&files](const std::string& name, wfmt::GltfForm form, bool scene) {
        auto gltf = wfmt::GltfFiles(name, form, scene);
        files.emplace_back("gltf/" + gltf.front().first, std::move(gltf.front().second));
    };
    addGltf("cube", wfmt::GltfForm::DataUris, false);
    addGltf("scene", wfmt::GltfForm::DataUris, true);
    addGltf("scene", wfmt::GltfForm::Glb, true);
    files.emplace_back("gltf/sparse.gltf", Text(wfmt::SparseStripsFanGltf()));
    files.emplace_back("obj/cube.obj", Text(wfmt::CubeObj()));
    files.emplace_back("obj/groups.obj", Text(wfmt::ObjStatements()));
    // The OBJ target takes the bytes after a NUL as the library fuzz.mtl.
    files.emplace_back("obj/library.obj", Text("mtllib fuzz.mtl\n" + wfmt::ObjStatements() + "usemtl n\nf 1 2 3\n" +
                                               std::string(1, '\0') + wfmt::MtlStatements()));
    files.emplace_back("ply/ascii.ply", wfmt::CubePly(wfmt::PlyEncoding::Ascii));
    files.emplace_back("ply/little.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryLittle));
    files.emplace_back("ply/big.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryBig));
    files.emplace_back("stl/ascii.stl", wfmt::CubeStl(false));
    files.emplace_back("stl/binary.stl", wfmt::CubeStl(true));

    // The loader: a byte that picks the file's name (fuzz_loader.cpp's table: 0 .3ds, 1 .gltf,
    // 2 .glb, 3 .obj, 4 .stl, 5 .ply, 12 no extension, 13 .txt), then the file; each format under
    // its own extension, and some under another's or none, where the content decides.
    auto seedOf = [&files](const std::string& path) {
        for (const auto& f : files)
            if (f.first == path) return f.second;
        return Bytes();
    };
    auto named = [](uint8_t name, Bytes content) {
        content.insert(content.begin(), name);
        return content;
    };
    const struct {
        const char* seed;
        uint8_t name;
        const char* as;
    } loaderSeeds[] = {
        {"reader/every_chunk.3ds", 0, "every_chunk_3ds"},  {"reader/with_keyframes.3ds", 12, "keyframes_no_ext"},
        {"gltf/scene.gltf", 1, "scene_gltf"},              {"gltf/scene.glb", 2, "scene_glb"},
        {"gltf/scene.glb", 1, "glb_as_gltf"},              {"gltf/cube.gltf", 13, "gltf_as_txt"},
        {"gltf/sparse.gltf", 1, "sparse_gltf"},
        {"obj/groups.obj", 3, "groups_obj"},               {"obj/cube.obj", 12, "obj_no_ext"},
        {"stl/binary.stl", 4, "binary_stl"},               {"stl/ascii.stl", 4, "ascii_stl"},
        {"stl/binary.stl", 3, "binary_stl_as_obj"},        {"ply/ascii.ply", 5, "ascii_ply"},
        {"ply/little.ply", 5, "little_ply"},               {"ply/big.ply", 0, "big_ply_as_3ds"},
    };
    for (const auto& l : loaderSeeds) files.emplace_back(std::string("loader/") + l.as, named(l.name, seedOf(l.seed)));
    // A file longer than the head the loader sniffs, so that the rest is read too.
    files.emplace_back("loader/long_obj", named(3, Text(wfmt::CubeObj() + "# " + std::string(5000, 'x') + "\nf 1 2 3\n")));

    // Model folders of every format: the first entry that is not a link is the model, beside its
    // side files, textures, links, FIFOs and sub-folders.
    const auto gltfFiles = wfmt::GltfFiles("scene", wfmt::GltfForm::Separate, true);
    auto run = [](std::vector<w3ds::Chunk> entries) {
        Bytes out;
        for (const w3ds::Chunk& e : entries) w3ds::Append(out, e);
        return out;
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string gltfJson(gltfFiles[0].second.begin(), gltfFiles[0].second.end());
    files.emplace_back("model_folder/gltf_with_bin.mf",
                       run({Entry(kFile, "scene.gltf", gltfFiles[0].second), Entry(kFile, "scene.bin", gltfFiles[1].second),
                            Entry(kFile, "tex.png", gltfFiles[2].second)}));
    files.emplace_back("model_folder/gltf_escaped_uris.mf",
                       run({Entry(kFile, "Scene.GLTF",
                                  Text(replaced(replaced(gltfJson, "\"scene.bin\"", "\"sub%2Fmy%20scene.bin\""), "\"tex.png\"",
                                           "\"..%2Foutside%2Fsecret.png\""))),
                            Entry(kFolder, "sub", {}, {Entry(kFile, "my scene.bin", gltfFiles[1].second)})}));
    files.emplace_back("model_folder/gltf_links_out.mf",
                       run({Entry(kFile, "scene.gltf", gltfFiles[0].second), Entry(kLink, "scene.bin", Text("../secret.bin")),
                            Entry(kLink, "tex.png", Text("../outside/secret.png"))}));
    files.emplace_back("model_folder/gltf_odd_side_files.mf",
                       run({Entry(kFile, "scene.gltf", gltfFiles[0].second), Entry(kFifo, "tex.png"),
                            Entry(kFolder, "scene.bin")}));
    files.emplace_back("model_folder/glb.mf", run({Entry(kFile, "scene.glb", seedOf("gltf/scene.glb"))}));
    files.emplace_back("model_folder/obj_with_mtl.mf",
                       run({Entry(kFile, "model.obj", Text("mtllib lib.MTL\n" + wfmt::ObjStatements() + "usemtl n\nf 1 2 3\n")),
                            Entry(kFile, "lib.mtl", Text(wfmt::MtlStatements())), Entry(kFile, "Wood.PNG", png),
                            Entry(kFolder, "sub", {}, {Entry(kFile, "map.jpg", jpeg)}), Entry(kLink, "a.mtl", Text("lib.mtl"))}));
    files.emplace_back("model_folder/obj_mtl_outside.mf",
                       run({Entry(kFile, "model.obj", Text("mtllib ../secret.mtl sub/out.mtl pipe.mtl up/secret.mtl\n" +
                                                           wfmt::CubeObj())),
                            Entry(kFolder, "sub", {}, {Entry(kLink, "out.mtl", Text("../../outside/secret.mtl"))}),
                            Entry(kFifo, "pipe.mtl"), Entry(kLink, "up", Text("../outside"))}));
    files.emplace_back("model_folder/textured_3ds.mf",
                       run({Entry(kFile, "scene.3ds", Folder({{"TEX", "TEX.BMP"}, {"OUT", "out.bmp"}}, {})),
                            Entry(kFile, "tex.bmp", bmp), Entry(kLink, "out.bmp", Text("../outside/secret.bmp"))}));
    files.emplace_back("model_folder/stl_and_ply.mf",
                       run({Entry(kFile, "cube.STL", seedOf("stl/binary.stl")), Entry(kFile, "cube.ply", seedOf("ply/ascii.ply"))}));
    files.emplace_back("model_folder/model_is_a_fifo.mf", run({Entry(kFifo, "model.obj"), Entry(kFile, "b.obj", Text(wfmt::CubeObj()))}));
    files.emplace_back("model_folder/model_is_a_folder.mf",
                       run({Entry(kLink, "a.obj", Text("../secret.obj")), Entry(kFolder, "model.gltf", {}, {}),
                            Entry(kFile, "b.obj", Text(wfmt::CubeObj()))}));
    return files;
}
