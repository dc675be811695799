// The real viewer on models of every format: the colour cube shows the same hues in the same
// places whether it comes as glTF, OBJ or PLY; an STL cube shows grey; the glTF scene of a
// textured and a red material on three nodes shows both, alike in its three forms; a file of no
// known format gives its message and then the room.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "e2e_common.h"
#include "run_program.h"
#include "support/writer_formats.h"

namespace e2e {
namespace {

// The hue family of a pixel: the nearest of the six side hues when it is coloured, else -1.
int Family6(Rgb c) {
    if (Chroma(c) < 80) return -1;
    const double hue = Hue(c);
    return static_cast<int>((hue + 30.0) / 60.0) % 6;
}

// A capture of the first frame of the model, framed (--fit), one sample.
Image CaptureModel(const ScratchDir& dir, const std::string& model, const std::string& png) {
    const RunResult r = RunToEnd(VIEWER_BINARY, {"-s", "0", "--fit", "-c", dir / png, model}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return LoadPng(dir / png);
}

// Pixels where the two pictures differ in hue family (coloured against grey counts too).
double FamilyDifference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.Empty()) return 1.0;
    long differ = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) differ += Family6(a.At(x, y)) != Family6(b.At(x, y));
    return static_cast<double>(differ) / (static_cast<double>(a.width) * a.height);
}

// Per hue family, the share of the pixels where the picture differs from the room alone.
std::array<double, 6> ModelFamilies(const Image& img, const Image& room, double* modelShare) {
    std::array<double, 6> shares{};
    long model = 0;
    std::array<long, 6> counts{};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.At(x, y), r = room.At(x, y);
            if (ColourDistance(c, r) < 30) continue;
            ++model;
            const int f = Family6(c);
            if (f >= 0) ++counts[static_cast<size_t>(f)];
        }
    for (size_t f = 0; f < 6; ++f) shares[f] = model ? static_cast<double>(counts[f]) / model : 0.0;
    *modelShare = static_cast<double>(model) / (static_cast<double>(img.width) * img.height);
    return shares;
}

// The shares of the picture in the glTF scene's two looks: its texture's orange and its
// material's red (bright, coloured pixels only).
struct SceneShares {
    double orange = 0, red = 0;
};
SceneShares GltfSceneShares(const Image& img) {
    long orange = 0, red = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.At(x, y);
            if (Chroma(c) < 80 || Intensity(c) < 90) continue;
            orange += HueNear(c, 30, 10);
            red += HueNear(c, 0, 6) && c.g < 40;
        }
    const double pixels = static_cast<double>(img.width) * img.height;
    return SceneShares{orange / pixels, red / pixels};
}

class ModelFormatsTest : public ViewerTest {};

TEST_F(ModelFormatsTest, CubeShowsTheSameHuesInTheSamePlacesInEveryFormat) {
    ScratchDir dir("msaaviewer-formats");
    ASSERT_TRUE(wfmt::WriteText(dir / "notes.txt", "not a model"));
    ASSERT_FALSE(wfmt::WriteGltf(dir.Path(), "cube", wfmt::GltfForm::Glb, false).empty());
    ASSERT_TRUE(wfmt::WriteText(dir / "cube.obj", wfmt::CubeObj()));
    ASSERT_TRUE(wfmt::WriteFile(dir / "cube.ply", wfmt::CubePly(wfmt::PlyEncoding::BinaryLittle)));
    ASSERT_TRUE(wfmt::WriteFile(dir / "cube.stl", wfmt::CubeStl(true)));
    const Image room = CaptureModel(dir, "notes.txt", "room.png");
    ASSERT_FALSE(room.Empty());
    std::map<std::string, Image> shots;
    for (const char* name : {"cube.glb", "cube.obj", "cube.ply"}) {
        SCOPED_TRACE(name);
        const Image img = CaptureModel(dir, name, std::string(name) + ".png");
        ASSERT_FALSE(img.Empty());
        Shot(img, name);
        double modelShare = 0;
        const std::array<double, 6> families = ModelFamilies(img, room, &modelShare);
        EXPECT_GT(modelShare, 0.05) << "the cube does not show";
        // The cube turned by the placement shows two or three of its sides, each in its colour:
        // between them they cover most of what the model adds to the room.
        int sides = 0;
        double covered = 0;
        for (double share : families) {
            sides += share > 0.05;
            covered += share > 0.05 ? share : 0.0;
        }
        EXPECT_GE(sides, 2) << "the sides' colours do not show";
        EXPECT_GT(covered, 0.8) << "the model is not in its sides' colours";
        shots[name] = img;
    }
    EXPECT_LT(FamilyDifference(shots["cube.glb"], shots["cube.obj"]), 0.005) << "glTF and OBJ differ";
    EXPECT_LT(FamilyDifference(shots["cube.glb"], shots["cube.ply"]), 0.005) << "glTF and PLY differ";
    // STL has no colours: its cube is grey where the others are coloured.
    const Image stl = CaptureModel(dir, "cube.stl", "stl.png");
    ASSERT_FALSE(stl.Empty());
    double stlShare = 0;
    const std::array<double, 6> stlFamilies = ModelFamilies(stl, room, &stlShare);
    EXPECT_GT(stlShare, 0.05) << "the STL cube does not show";
    for (double share : stlFamilies) EXPECT_LT(share, 0.05) << "the STL cube is coloured";
}

// The textured and the red material both show, on three cubes, alike in the three forms.
TEST_F(ModelFormatsTest, GltfSceneShowsItsTextureAndItsColourInEveryForm) {
    std::vector<Image> shots;
    for (wfmt::GltfForm form : {wfmt::GltfForm::Separate, wfmt::GltfForm::DataUris, wfmt::GltfForm::Glb}) {
        SCOPED_TRACE(static_cast<int>(form));
        ScratchDir dir("msaaviewer-gltf");
        const std::string path = wfmt::WriteGltf(dir.Path(), "scene", form, true);
        ASSERT_FALSE(path.empty());
        const Image img = CaptureModel(dir, path.substr(path.rfind('/') + 1), "scene.png");
        ASSERT_FALSE(img.Empty());
        const SceneShares shares = GltfSceneShares(img);
        EXPECT_GT(shares.orange, 0.01) << "the texture does not show";
        EXPECT_GT(shares.red, 0.005) << "the red material does not show";
        shots.push_back(img);
    }
    Shot(shots[0], "gltf-scene");
    EXPECT_LT(FamilyDifference(shots[0], shots[1]), 0.002) << ".gltf with .bin and with data: URIs differ";
    EXPECT_LT(FamilyDifference(shots[0], shots[2]), 0.002) << ".gltf and .glb differ";
}

// Every antialiasing mode the driver offers draws the glTF scene with its texture and colour.
TEST_F(ModelFormatsTest, EveryCompareModeShowsTheGltfScene) {
    ScratchDir dir("msaaviewer-gltf-modes");
    const std::string path = wfmt::WriteGltf(dir.Path(), "scene", wfmt::GltfForm::Glb, true);
    ASSERT_FALSE(path.empty());
    const RunResult list = RunToEnd(VIEWER_BINARY, {"--list-formats"}, dir.Path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const std::vector<std::string> modes = ListedModes(list.out);
    ASSERT_FALSE(modes.empty()) << list.out;
    for (const std::string& mode : modes) {
        SCOPED_TRACE(mode);
        const RunResult r =
            RunToEnd(VIEWER_BINARY, {"-s", "4", "--mode", mode, "--fit", "-c", dir / "mode.png", "scene.glb"}, dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image img = LoadPng(dir / "mode.png");
        ASSERT_FALSE(img.Empty());
        const SceneShares shares = GltfSceneShares(img);
        EXPECT_GT(shares.orange, 0.01) << "the texture does not show";
        EXPECT_GT(shares.red, 0.005) << "the red material does not show";
    }
}

// A textured material's base colour is its factor times its texture, times COLOR_0 where the
// mesh has it: the cube shows the product's hue on every side it turns to the viewer, and a
// factor of 1 leaves the texture as it is.
TEST_F(ModelFormatsTest, GltfBaseColourIsTheFactorTimesTheTextureTimesTheVertexColour) {
    struct Case {
        const char* name;
        std::array<double, 4> factor;
        std::array<uint8_t, 4> texel;
        std::vector<uint8_t> vertexColour;
        double hue;  // of factor x texel x vertex colour
    };
    const std::vector<Case> cases = {
        {"a factor over a white texture", {1, 0.5, 0.25, 1}, {255, 255, 255, 255}, {}, 20},
        {"a factor of 1 over an orange texture", {1, 1, 1, 1}, {255, 128, 0, 255}, {}, 30},
        {"a factor over a white texture and cyan vertex colours", {1, 0.5, 0.25, 1}, {255, 255, 255, 255}, {0, 255, 255, 255}, 150},
        {"a factor over a magenta texture", {0.5, 1, 1, 1}, {255, 128, 255, 255}, {}, 240},
    };
    ScratchDir dir("msaaviewer-gltf-tint");
    ASSERT_TRUE(wfmt::WriteText(dir / "notes.txt", "not a model"));
    const Image room = CaptureModel(dir, "notes.txt", "room.png");
    ASSERT_FALSE(room.Empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string name = "tint" + std::to_string(i) + ".gltf";
        ASSERT_TRUE(wfmt::WriteTintedCubeGltf(dir / name, c.factor, c.texel, c.vertexColour));
        const Image img = CaptureModel(dir, name, name + ".png");
        ASSERT_FALSE(img.Empty());
        Shot(img, name);
        long model = 0, coloured = 0, near = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Rgb p = img.At(x, y);
                if (ColourDistance(p, room.At(x, y)) < 30) continue;
                ++model;
                if (Chroma(p) < 40) continue;
                ++coloured;
                near += HueNear(p, c.hue, 6);
            }
        const double pixels = static_cast<double>(img.width) * img.height;
        EXPECT_GT(model / pixels, 0.05) << "the cube does not show";
        EXPECT_GT(static_cast<double>(coloured) / std::max(model, 1L), 0.8) << "the cube is not coloured";
        EXPECT_GT(static_cast<double>(near) / std::max(coloured, 1L), 0.9) << "the cube is not in hue " << c.hue;
    }
}

#ifdef MSAA_COMPARE_BINARY
// msaa-compare with a model of another format: every run shows the cube in its colours.
TEST_F(ModelFormatsTest, MsaaCompareShowsAModelOfAnotherFormat) {
    ScratchDir dir("msaa-compare-formats");
    ASSERT_TRUE(wfmt::WriteFile(dir / "cube.ply", wfmt::CubePly(wfmt::PlyEncoding::Ascii)));
    const RunResult r = RunToEnd(MSAA_COMPARE_BINARY, {"--model", "cube.ply", "--frames", "3", dir / "sheet.png"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("scene model"), std::string::npos) << r.out;
    const Image sheet = LoadPng(dir / "sheet.png");
    ASSERT_FALSE(sheet.Empty());
    // The lit red side: bright red, which neither the room's dark red floor nor its walls are.
    long red = 0;
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            const Rgb c = sheet.At(x, y);
            red += HueNear(c, 0, 8) && c.r > 150 && c.g < 60;
        }
    EXPECT_GT(red, 2000) << "the cube's red side does not show";
}
#endif

// A file of no format the viewer reads: one message naming the formats, then the room.
TEST_F(ModelFormatsTest, UnknownFormatGivesItsMessageThenTheRoom) {
    xdriver::ViewerProcess::Options options;
    options.files.push_back({"notes.txt", "hello, world\n"});
    options.args.push_back("notes.txt");
    ASSERT_TRUE(StartThroughDialog(4, options));
    Window box = WaitMessageBox("Error");
    ASSERT_NE(box, 0u);
    const std::string text = x.MessageText(box);
    EXPECT_NE(text.find("not a model in a format the viewer reads"), std::string::npos) << text;
    for (const char* name : {"3DS", "glTF", "OBJ", "STL", "PLY", "notes.txt"}) EXPECT_NE(text.find(name), std::string::npos) << text;
    EXPECT_TRUE(x.WaitForFocus(box, kAppearMs));
    x.Key(XK_Return);
    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);
    const Image img = CaptureDrawn(frame);
    ASSERT_FALSE(img.Empty());
    Shot(img, "unknown-format-room");
    // The back wall fills the middle of the picture: nothing stands in front of it.
    long wall = 0, middle = 0;
    for (int y = img.height / 4; y < img.height / 2; ++y)
        for (int x = img.width / 3; x < 2 * img.width / 3; ++x, ++middle) wall += HueNear(img.At(x, y), 300, 25);
    EXPECT_GT(static_cast<double>(wall) / middle, 0.9) << "something stands where no model was loaded";
    EXPECT_EQ(x.WaitForWindow("Error", 100, false, viewer.Pid()), 0u) << "a second message";
    this->x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// A file with a great deal to say (300 material libraries that are not there, past the 256 the
// reader looks for: 257 warnings) shows its first 8 warnings in boxes, then one box that says how
// many more there are, and the room; standard error holds every warning.
TEST_F(ModelFormatsTest, ManyMessagesShowEightBoxesAndHowManyMore) {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 300; ++i) obj += "mtllib missing" + std::to_string(i) + ".mtl\n";
    obj += "f 1 2 3\n";
    xdriver::ViewerProcess::Options options;
    options.files.push_back({"flood.obj", obj});
    options.args.push_back("flood.obj");
    ASSERT_TRUE(StartThroughDialog(4, options));
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i) {
        Window box = WaitMessageBox("Warning");
        ASSERT_NE(box, 0u) << "after " << texts.size() << " boxes";
        texts.push_back(x.MessageText(box));
        ASSERT_TRUE(x.WaitForFocus(box, kAppearMs));
        x.Key(XK_Return);
        ASSERT_TRUE(xdriver::WaitUntil([&] { return !x.Exists(box) || !x.IsMapped(box); }, kAppearMs, 10));
        if (texts.back().find("more messages") != std::string::npos) break;
    }
    ASSERT_EQ(texts.size(), 9u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NE(texts[i].find("missing" + std::to_string(i) + ".mtl"), std::string::npos) << texts[i];
    EXPECT_EQ(texts[8], "249 more messages about this model are on standard error only.");
    Window frame = WaitFrame();
    ASSERT_NE(frame, 0u);
    this->x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
    const std::string err = viewer.Output();
    size_t warnings = 0;
    for (size_t at = err.find("msaaviewer: Warning: "); at != std::string::npos; at = err.find("msaaviewer: Warning: ", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 258u) << "every warning and the last box on standard error";
    EXPECT_NE(err.find("missing255.mtl"), std::string::npos);
}

}  // namespace
}  // namespace e2e
