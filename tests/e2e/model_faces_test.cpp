// Models as their authors made them, as a user sees them in the spinning model scene: a cube
// whose sides use five materials shows five colours, each visible side in one shade when its
// sides are smoothing groups of their own; a texture tiled four times shows its repeats.
#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../unit/picture_test_images.h"
#include "e2e_common.h"
#include "run_program.h"
#include "support/writer3ds.h"

namespace e2e {
namespace {

// The five materials' colours, with hues away from the walls (0, 240, 300), the spheres (155,
// 83) and the light's marker (120); the fifth is the texture's only colour.
struct Paint {
    const char* name;
    unsigned char rgb[3];
    double hue;
};
const Paint kPaints[5] = {{"ORANGE", {255, 102, 0}, 24},
                          {"YELLOW", {255, 255, 0}, 60},
                          {"CYAN", {0, 255, 255}, 180},
                          {"VIOLET", {153, 0, 255}, 276},
                          {"PICTURE", {0, 110, 255}, 214}};

std::string AsString(const w3ds::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A cube of side 10 with shared corners: opposite sides -x and +x share the orange material, so
// no two visible sides ever have the same one; with flat, every side is its own smoothing group.
std::string FiveMaterialCube(bool flat) {
    w3ds::BoxOptions box;
    box.sharedCorners = true;
    box.sideMaterials = {"ORANGE", "ORANGE", "YELLOW", "CYAN", "VIOLET", "PICTURE"};
    if (flat) box.sideMasks = {1, 2, 4, 8, 16, 32};
    std::vector<w3ds::Chunk> scene;
    for (int i = 0; i < 4; ++i)
        scene.push_back(w3ds::SimpleMaterial(kPaints[i].name, kPaints[i].rgb[0], kPaints[i].rgb[1], kPaints[i].rgb[2]));
    scene.push_back(w3ds::SimpleMaterial("PICTURE", 255, 255, 255, "plain.bmp"));
    scene.push_back(w3ds::BoxObject("cube", box));
    return AsString(w3ds::SceneFile(scene));
}

// A 4 x 4 picture of one colour.
std::string PlainBmp(const unsigned char rgb[3]) {
    const testimg::Bytes bmp = testimg::MakeBmp(4, 4, testimg::Pattern(4, 4, [&](int, int, unsigned char* p) {
        p[0] = rgb[0];
        p[1] = rgb[1];
        p[2] = rgb[2];
    }));
    return AsString(bmp);
}

// The region around the screen centre where the model spins.
constexpr int kHalfRegion = 190;

// What one picture shows of each paint: its pixels, and the share of them within a few levels of
// their median intensity (near 1 for one flat shade, lower for a gradient).
struct PaintSeen {
    int pixels = 0;
    double uniform = 0;
};
std::array<PaintSeen, 5> Measure(const Image& img) {
    std::array<std::vector<int>, 5> levels;
    for (int y = 384 - kHalfRegion; y <= 384 + kHalfRegion; ++y)
        for (int x = 512 - kHalfRegion; x <= 512 + kHalfRegion; ++x) {
            if (!img.Contains(x, y)) continue;
            const Rgb c = img.At(x, y);
            if (Chroma(c) < 40) continue;
            for (int p = 0; p < 5; ++p)
                if (HueNear(c, kPaints[p].hue, 8)) levels[static_cast<size_t>(p)].push_back(Intensity(c));
        }
    std::array<PaintSeen, 5> seen;
    for (size_t p = 0; p < 5; ++p) {
        std::vector<int>& l = levels[p];
        seen[p].pixels = static_cast<int>(l.size());
        if (l.empty()) continue;
        std::nth_element(l.begin(), l.begin() + static_cast<ptrdiff_t>(l.size() / 2), l.end());
        const int median = l[l.size() / 2];
        const auto near = std::count_if(l.begin(), l.end(), [&](int v) { return std::abs(v - median) <= 4; });
        seen[p].uniform = static_cast<double>(near) / static_cast<double>(l.size());
    }
    return seen;
}

// A side counts as seen when it covers this many pixels of the region (edges blended with the
// walls stay far below it).
constexpr int kSidePixels = 2500;

class ModelFacesTest : public ViewerTest {
protected:
    // Starts the viewer on the model (with the texture file) up to its first picture.
    Window StartOn(const std::string& model, const std::vector<xdriver::ViewerProcess::File>& extra) {
        xdriver::ViewerProcess::Options o;
        o.files.push_back({"3DS/SCENE.3ds", model});
        for (const auto& f : extra) o.files.push_back(f);
        Window frame = StartToFrame(4, false, o);
        if (!frame) return 0;
        EXPECT_EQ(x.WaitForWindow("Error", 100, false, viewer.Pid()), 0u);
        return frame;
    }

    // Watches the spinning model until count(picture) reaches enough (or the deadline passes);
    // the highest count seen, and in *best the picture that showed it.
    int MostSeen(Window frame, const std::function<int(const Image&)>& count, int enough, Image* best) {
        int most = 0;
        xdriver::WaitUntil(
            [&] {
                const Image img = x.Capture(frame);
                if (img.Empty()) return false;
                const int n = count(img);
                if (n > most) {
                    most = n;
                    *best = img;
                }
                return most >= enough;
            },
            60000, 30);
        return most;
    }

    // Watches the spinning cube until every paint was seen on a side large enough (or the
    // deadline passes); for each paint, the least uniform shade it had on such a side.
    std::array<double, 5> WatchSpin(Window frame, std::array<bool, 5>* seenAll, Image* last) {
        std::array<double, 5> leastUniform{1, 1, 1, 1, 1};
        std::array<bool, 5> seen{};
        xdriver::WaitUntil(
            [&] {
                const Image img = x.Capture(frame);
                if (img.Empty()) return false;
                const std::array<PaintSeen, 5> m = Measure(img);
                for (size_t p = 0; p < 5; ++p) {
                    if (m[p].pixels < kSidePixels) continue;
                    if (!seen[p]) *last = img;
                    seen[p] = true;
                    leastUniform[p] = std::min(leastUniform[p], m[p].uniform);
                }
                return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
            },
            100000, 30);
        *seenAll = seen;
        return leastUniform;
    }
};

// The five-material cube with a smoothing group per side shows its five colours as it spins,
// and every visible side in one shade.
TEST_F(ModelFacesTest, FiveMaterialCubeShowsFiveColoursEachSideOneShade) {
    Window frame = StartOn(FiveMaterialCube(true), {{"3DS/plain.bmp", PlainBmp(kPaints[4].rgb)}});
    ASSERT_NE(frame, 0u);
    std::array<bool, 5> seen{};
    Image img;
    const std::array<double, 5> uniform = WatchSpin(frame, &seen, &img);
    if (!img.Empty()) Shot(img, "five-material-cube");
    for (size_t p = 0; p < 5; ++p) {
        EXPECT_TRUE(seen[p]) << kPaints[p].name << " never appeared on a side of the cube";
        EXPECT_GE(uniform[p], 0.85) << kPaints[p].name << ": a side shows a gradient instead of one shade";
    }
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// The same cube without smoothing groups: its shared corners smooth across every edge, so the
// sides show gradients (the measure above can tell them apart).
TEST_F(ModelFacesTest, CubeWithoutSmoothingGroupsIsShadedLikeABall) {
    Window frame = StartOn(FiveMaterialCube(false), {{"3DS/plain.bmp", PlainBmp(kPaints[4].rgb)}});
    ASSERT_NE(frame, 0u);
    std::array<bool, 5> seen{};
    Image img;
    const std::array<double, 5> uniform = WatchSpin(frame, &seen, &img);
    if (!img.Empty()) Shot(img, "smooth-cube");
    int graded = 0;
    for (size_t p = 0; p < 5; ++p) graded += seen[p] && uniform[p] < 0.6;
    EXPECT_GE(graded, 3) << "the smooth cube's sides should show gradients";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// Connected pieces of at least minSize pixels of the hue in the region around the centre.
int PiecesIn(const Image& img, double hue, int minSize) {
    const int w = 2 * kHalfRegion + 1;
    std::vector<int> mark(static_cast<size_t>(w) * static_cast<size_t>(w), 0);
    auto amber = [&](int x, int y) {
        const Rgb c = img.At(512 - kHalfRegion + x, 384 - kHalfRegion + y);
        return Chroma(c) >= 60 && HueNear(c, hue, 15);
    };
    int dots = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < w; ++y)
        for (int x0 = 0; x0 < w; ++x0) {
            if (mark[static_cast<size_t>(y * w + x0)] || !amber(x0, y)) continue;
            int size = 0;
            stack.push_back({x0, y});
            mark[static_cast<size_t>(y * w + x0)] = 1;
            while (!stack.empty()) {
                const auto p = stack.back();
                stack.pop_back();
                ++size;
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& s : d) {
                    const int nx = p.first + s[0], ny = p.second + s[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= w) continue;
                    if (mark[static_cast<size_t>(ny * w + nx)] || !amber(nx, ny)) continue;
                    mark[static_cast<size_t>(ny * w + nx)] = 1;
                    stack.push_back({nx, ny});
                }
            }
            if (size >= minSize) ++dots;  // a piece, not a few blended pixels
        }
    return dots;
}

// Amber dots on sky blue, one per tile.
int DotsIn(const Image& img) { return PiecesIn(img, 45, 12); }

// A cube whose material tiles an amber dot on sky blue 4 x 4 times shows sixteen dots on a side
// that faces the camera, where the untiled map would show one per side (three at most).
TEST_F(ModelFacesTest, TiledTextureShowsItsRepeats) {
    const unsigned char amber[3] = {255, 191, 0}, sky[3] = {0, 170, 255};
    const testimg::Bytes bmp = testimg::MakeBmp(16, 16, testimg::Pattern(16, 16, [&](int x, int y, unsigned char* p) {
        const unsigned char* c = x >= 4 && x < 12 && y >= 4 && y < 12 ? amber : sky;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }));
    w3ds::BoxOptions box;
    box.sideMaterials = {"DOTS", "DOTS", "DOTS", "DOTS", "DOTS", "DOTS"};
    const std::string model = AsString(w3ds::SceneFile(
        {w3ds::Material({w3ds::MaterialName("DOTS"), w3ds::Diffuse24(255, 255, 255), w3ds::TiledTextureMap("dots.bmp", 4, 4)}),
         w3ds::BoxObject("cube", box)}));
    Window frame = StartOn(model, {{"3DS/dots.bmp", AsString(bmp)}});
    ASSERT_NE(frame, 0u);
    Image best;
    const int most = MostSeen(frame, DotsIn, 12, &best);
    if (!best.Empty()) Shot(best, "tiled-texture");
    EXPECT_GE(most, 12) << "the tiled texture shows at most " << most << " dots";
    EXPECT_LE(most, 48) << "more dots than three sides of 4 x 4 tiles";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// A mesh placed by four keyframer nodes around a hub shows four cubes where one was: the
// picture of the spinning model has four separate yellow pieces (never more).
TEST_F(ModelFacesTest, FourInstanceNodesShowFourCubes) {
    w3ds::BoxOptions box;
    box.half = 1.5f;
    box.sideMaterials = {"YELLOW", "YELLOW", "YELLOW", "YELLOW", "YELLOW", "YELLOW"};
    std::vector<w3ds::Chunk> nodes;
    w3ds::NodeDesc hub;
    hub.name = "$$$DUMMY";
    nodes.push_back(w3ds::ObjectNode(hub));
    const Vector3 places[4] = {{7, 0, 0}, {-7, 0, 0}, {0, 7, 0}, {0, -7, 0}};
    for (const Vector3& p : places) {
        w3ds::NodeDesc n;
        n.name = "cube";
        n.parent = 0;
        n.position = p;
        nodes.push_back(w3ds::ObjectNode(n));
    }
    const std::string model = AsString(w3ds::Serialize(w3ds::Primary(
        {w3ds::Version(3), w3ds::Editor({w3ds::SimpleMaterial("YELLOW", 255, 255, 0), w3ds::BoxObject("cube", box)}),
         w3ds::Keyframer(nodes)})));
    Window frame = StartOn(model, {});
    ASSERT_NE(frame, 0u);
    Image best;
    const int most = MostSeen(frame, [](const Image& img) { return PiecesIn(img, 60, 150); }, 4, &best);
    if (!best.Empty()) Shot(best, "four-instances");
    EXPECT_EQ(most, 4) << "the four instances show as " << most << " pieces";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// Share of the window's pixels in the yellow of the framing test's ball.
double YellowShare(const Image& img) {
    long yellow = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb c = img.At(x, y);
            if (Chroma(c) >= 40 && HueNear(c, 60, 8)) ++yellow;
        }
    return img.width > 0 ? static_cast<double>(yellow) / (static_cast<double>(img.width) * img.height) : 0.0;
}

// A yellow ball of the given radius around the file's point (at, at, at): 32 x 16 quads in
// latitude and longitude, so its footprint hardly changes as it spins.
std::string YellowBall(float radius, float at) {
    const int slices = 32, stacks = 16;
    std::vector<Vector3> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double theta = M_PI * i / stacks, phi = 2 * M_PI * j / slices;
            vertices.push_back({static_cast<float>(at + radius * std::sin(theta) * std::cos(phi)),
                                static_cast<float>(at + radius * std::sin(theta) * std::sin(phi)),
                                static_cast<float>(at + radius * std::cos(theta))});
        }
    std::vector<uint16_t> all;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint16_t a = static_cast<uint16_t>(i * (slices + 1) + j), b = static_cast<uint16_t>(a + slices + 1);
            faces.push_back({a, b, static_cast<uint16_t>(b + 1)});
            faces.push_back({a, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(a + 1)});
        }
    for (size_t f = 0; f < faces.size(); ++f) all.push_back(static_cast<uint16_t>(f));
    return AsString(w3ds::SceneFile(
        {w3ds::SimpleMaterial("YELLOW", 255, 255, 0),
         w3ds::Object("ball", {w3ds::Mesh({w3ds::VertexList(vertices), w3ds::FaceList(faces, {w3ds::FaceMaterial("YELLOW", all)})})})}));
}

// F frames a 0.01-unit model (a speck at its own size) and a 10000-unit one placed far off the
// origin: framed, both fill a similar share of the window, and the title says "fit"; F again
// returns the speck to its own size and the title loses the word.
TEST_F(ModelFacesTest, FFramesTinyAndHugeModelsAlike) {
    struct Model {
        const char* what;
        float radius, at;
        double framedShare = 0;
    };
    Model models[] = {{"0.01 across", 0.005f, 0.0f}, {"10000 across, far off", 5000.0f, 20000.0f}};
    for (Model& m : models) {
        SCOPED_TRACE(m.what);
        Window frame = StartOn(YellowBall(m.radius, m.at), {});
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(x.WaitForKeys(frame, kAppearMs)) << "key presses do not reach the rendering window";
        const bool tiny = m.radius < 1;
        Image img = CaptureDrawn(frame);
        if (tiny) {
            EXPECT_LT(YellowShare(img), 0.0005) << "the tiny model is no speck at its own size";
        }
        x.Key('f');
        ASSERT_TRUE(x.WaitForTitle(frame, [](const std::string& t) { return t.size() > 5 && t.substr(t.size() - 5) == "  fit"; },
                                   kAppearMs))
            << "the title does not say fit: " << x.Title(frame);
        // The framed ball spins: the largest share over a few pictures is its footprint.
        int pictures = 0;
        xdriver::WaitUntil(
            [&] {
                img = CaptureNewFrame(frame, img);
                if (img.Empty()) return false;
                m.framedShare = std::max(m.framedShare, YellowShare(img));
                return ++pictures >= 12;
            },
            60000, 10);
        Shot(img, tiny ? "framed-tiny" : "framed-huge");
        EXPECT_GT(m.framedShare, 0.02) << "the framed model is still small";
        x.Key('f');
        ASSERT_TRUE(x.WaitForTitle(frame, [](const std::string& t) { return t.size() > 5 && t.substr(t.size() - 5) != "  fit"; },
                                   kAppearMs))
            << "the title still says fit";
        if (tiny) {
            ASSERT_TRUE(xdriver::WaitUntil(
                [&] {
                    img = CaptureNewFrame(frame, img);
                    return !img.Empty() && YellowShare(img) < 0.0005;
                },
                kAppearMs, 10))
                << "F again does not return the model to its own size";
        }
        x.RequestClose(frame);
        EXPECT_EQ(ExpectExit(), 0);
        viewer.Reset();
    }
    const double ratio = models[0].framedShare / std::max(models[1].framedShare, 1e-9);
    std::printf("framed shares: %.4f (0.01 across), %.4f (10000 across)\n", models[0].framedShare, models[1].framedShare);
    EXPECT_GT(ratio, 0.7) << models[0].framedShare << " against " << models[1].framedShare;
    EXPECT_LT(ratio, 1.4) << models[0].framedShare << " against " << models[1].framedShare;
}

// --fit starts the viewer with the model framed: a capture of the first frame shows the tiny
// ball as large as F makes it, where the same capture without --fit shows a speck.
TEST_F(ModelFacesTest, FitOptionFramesTheModelFromTheFirstFrame) {
    ScratchDir dir("msaaviewer-fit");
    const std::string model = YellowBall(0.005f, 0.0f);
    ASSERT_TRUE(w3ds::WriteFile(dir / "tiny.3ds", w3ds::Bytes(model.begin(), model.end())));
    double shares[2] = {0, 0};
    for (int fit = 0; fit < 2; ++fit) {
        std::vector<std::string> args{"-s", "0", "-c", dir / "capture.png"};
        if (fit) args.push_back("--fit");
        args.push_back("tiny.3ds");
        const RunResult r = RunToEnd(VIEWER_BINARY, args, dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image img = LoadPng(dir / "capture.png");
        ASSERT_FALSE(img.Empty());
        shares[fit] = YellowShare(img);
        if (fit) Shot(img, "fit-option");
    }
    EXPECT_LT(shares[0], 0.0005) << "without --fit the tiny ball is a speck";
    EXPECT_GT(shares[1], 0.02) << "--fit does not frame the model";
}

}  // namespace
}  // namespace e2e
