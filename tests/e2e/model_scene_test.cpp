// The model scene as a user sees it after 4X, OK, No: the room's walls where the camera puts
// them, the orbiting spheres at their first positions, the light marker, the model with its
// textures and colours (the demo's crate in three materials, its four spikes where their
// keyframer nodes put them), motion over time, antialiased silhouettes, and the messages for a
// missing or foreign model file.
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "e2e_common.h"
#include "model3ds/C3dsModel.h"
#include "run_program.h"
#include "support/writer3ds.h"

namespace e2e {
namespace {

constexpr const char* kMissingFileText = "无法找到文件: 3DS\\SCENE.3ds!";
constexpr const char* kForeignFileText = "Unable to load PRIMARY chuck from file: 3DS\\SCENE.3ds!";
constexpr const char* kAssimpModels = "/usr/share/assimp/models/3DS";

// A point of a wall and the hue the lit wall shows there.
struct WallPoint {
    const char* wall;
    Vec3 p;
    double hue;
};

// Points of the back wall (magenta, z = -25), the floor (red, y = -15) and the side walls (red at
// x = -20, blue at x = 20) that the start-up camera sees, away from the model and the spheres.
const WallPoint kWallPoints[] = {
    {"back wall", {-12, 12, -25}, 300}, {"back wall", {12, 12, -25}, 300},
    {"back wall", {-16, 6, -25}, 300}, {"back wall", {0, 12, -25}, 300},
    {"back wall", {16, 6, -25}, 300},   {"floor", {0, -15, -12}, 0},
    {"floor", {-9, -15, -18}, 0},       {"floor", {9, -15, -18}, 0},
    {"left wall", {-20, 2, -18}, 0},    {"left wall", {-20, -4, -14}, 0},
    {"right wall", {20, 2, -18}, 240},  {"right wall", {20, -4, -14}, 240},
};

// Fails for each wall point whose colour is not the wall's hue. Not strict: dark points are left
// out, since a texture that the model's drawing leaves bound covers the walls with its black texels.
void ExpectWalls(const Image& img, bool strict) {
    View v = ModelSceneView();
    for (const WallPoint& w : kWallPoints) {
        ScreenPoint s = Project(v, w.p);
        ASSERT_TRUE(s.visible) << w.wall;
        Rgb c = MedianPatch(img, static_cast<int>(s.x), static_cast<int>(s.y), strict ? 2 : 4);
        if (!strict && Intensity(c) < 30) continue;  // a black texel of a texture on the wall
        EXPECT_TRUE(HueNear(c, w.hue, 30)) << w.wall << " at (" << s.x << "," << s.y << ") shows rgb("
                                           << c.r << "," << c.g << "," << c.b << "), hue " << Hue(c)
                                           << ", want hue " << w.hue;
    }
}

// The first frame count (0 to 1200) at which both orbiting spheres are where the picture shows
// them: their centres and points halfway to their rims have the spheres' hues; -1 when none fits.
int FindSphereFrame(const Image& img) {
    View v = ModelSceneView();
    for (int n = 0; n <= 1200; ++n) {
        bool fits = true;
        for (int k = 0; k < 2 && fits; ++k) {
            Vec3 c = k == 0 ? FirstSphereAt(n) : SecondSphereAt(n);
            double hue = k == 0 ? kFirstSphereHue : kSecondSphereHue;
            double rad = ProjectedRadius(v, c, k == 0 ? kFirstSphereRadius : kSecondSphereRadius);
            ScreenPoint s = Project(v, c);
            const double offs[5][2] = {{0, 0}, {0.5, 0}, {-0.5, 0}, {0, 0.5}, {0, -0.5}};
            for (const auto& o : offs) {
                int px = static_cast<int>(s.x + o[0] * rad), py = static_cast<int>(s.y + o[1] * rad);
                if (!img.Contains(px, py) || !HueNear(img.At(px, py), hue, 22)) {
                    fits = false;
                    break;
                }
            }
        }
        if (fits) return n;
    }
    return -1;
}

// Share of rows through a sphere whose silhouette pixel, against the wall behind it, mixes the
// two colours: partly covered pixels that only multisampling gives.
double SilhouetteMixFraction(const Image& img, Vec3 centre, double radius, int* rows) {
    View v = ModelSceneView();
    ScreenPoint s = Project(v, centre);
    double r = ProjectedRadius(v, centre, radius);
    int mixed = 0;
    *rows = 0;
    for (int y = static_cast<int>(s.y - 0.6 * r); y <= static_cast<int>(s.y + 0.6 * r); ++y) {
        for (int side = -1; side <= 1; side += 2) {
            int start = static_cast<int>(s.x + side * (r + 8));
            Rgb bg = img.At(start, y);
            for (int i = 0; i < static_cast<int>(r); ++i) {
                int xx = start - side * i;
                Rgb p = img.At(xx, y);
                if (ColourDistance(p, bg) <= 25) continue;
                Rgb q = img.At(xx - side * 2, y);  // two pixels further in: the sphere itself
                double bq[3] = {double(bg.r - q.r), double(bg.g - q.g), double(bg.b - q.b)};
                double pq[3] = {double(p.r - q.r), double(p.g - q.g), double(p.b - q.b)};
                double len2 = bq[0] * bq[0] + bq[1] * bq[1] + bq[2] * bq[2];
                if (len2 < 80.0 * 80.0) break;  // the sphere and the wall look alike here
                ++*rows;
                double alpha = (pq[0] * bq[0] + pq[1] * bq[1] + pq[2] * bq[2]) / len2;
                double res2 = 0;
                for (int k = 0; k < 3; ++k) res2 += (pq[k] - alpha * bq[k]) * (pq[k] - alpha * bq[k]);
                if (alpha > 0.12 && alpha < 0.88 && res2 < 40.0 * 40.0) ++mixed;
                break;
            }
        }
    }
    return *rows ? static_cast<double>(mixed) / *rows : 0.0;
}

// Checks what every model scene shows whatever the model: the marker at the light's position and
// the two spheres on their paths in the first frames, with antialiased silhouettes.
void ExpectLightAndSpheres(const Image& img) {
    View v = ModelSceneView();
    ScreenPoint m = Project(v, Vec3{kLightX, kLightY, kLightZ});
    ASSERT_TRUE(m.visible);
    Rgb mc = MedianPatch(img, static_cast<int>(m.x), static_cast<int>(m.y), 1);
    EXPECT_TRUE(IsMarkerGreen(mc)) << "no light marker at (" << m.x << "," << m.y << "): rgb(" << mc.r
                                   << "," << mc.g << "," << mc.b << ")";
    int n = FindSphereFrame(img);
    EXPECT_GE(n, 0) << "the orbiting spheres are not on their paths";
    EXPECT_LT(n, 600) << "the spheres should be near their first positions in the first frames";
    if (n < 0) return;
    int rows = 0;
    double mix = SilhouetteMixFraction(img, SecondSphereAt(n), kSecondSphereRadius, &rows);
    EXPECT_GT(rows, 20);
    EXPECT_GT(mix, 0.3) << "the second sphere's silhouette shows no antialiasing (" << rows << " rows)";
}

// Pixels of the region around the screen centre (where the model turns) that differ between two
// pictures by more than a little.
double ChangedShare(const Image& a, const Image& b, int cx, int cy, int half) {
    int changed = 0, total = 0;
    for (int y = cy - half; y <= cy + half; ++y) {
        for (int x = cx - half; x <= cx + half; ++x) {
            if (!a.Contains(x, y) || !b.Contains(x, y)) continue;
            ++total;
            if (ColourDistance(a.At(x, y), b.At(x, y)) > 30) ++changed;
        }
    }
    return total ? static_cast<double>(changed) / total : 0.0;
}

// Share of pixels of the centre region that are not the back wall's magenta: the model's area.
double ModelCoverage(const Image& img, int half) {
    int model = 0, total = 0;
    for (int y = 384 - half; y <= 384 + half; y += 2) {
        for (int x = 512 - half; x <= 512 + half; x += 2) {
            ++total;
            if (!HueNear(img.At(x, y), 300, 25)) ++model;
        }
    }
    return total ? static_cast<double>(model) / total : 0.0;
}

// Distinct colours of a picture: lit plain colours and smooth shading give few hundred, texture
// images thousands.
int DistinctColours(const Image& img) {
    std::unordered_set<int> seen;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Rgb c = img.At(x, y);
            seen.insert((c.r << 16) | (c.g << 8) | c.b);
        }
    return static_cast<int>(seen.size());
}

// Share of near-white pixels: an object whose texture did not load is drawn white.
double WhiteShare(const Image& img) {
    long white = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            Rgb c = img.At(x, y);
            white += (c.r > 204 && c.g > 204 && c.b > 204);
        }
    return static_cast<double>(white) / (static_cast<double>(img.width) * img.height);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The demo's own colours that nothing else in the room has, as they show lit: the crate's violet
// and rose sides and the teal of its spikes.
constexpr double kVioletHue = 266, kRoseHue = 333, kTealHue = 186;
constexpr double kDemoHueTolerance = 12;

// A connected piece of one hue: its size in pixels and its centre in window pixels.
struct Piece {
    int size = 0;
    double x = 0, y = 0;
};

// The pieces of the hue (within kDemoHueTolerance, clearly coloured) in the square of half-size
// half around the screen centre, made of inner pixels only (all eight neighbours of the hue too):
// the one-pixel seams that multisampling blends between two other colours never count.
std::vector<Piece> HuePieces(const Image& img, double hue, int half) {
    const int w = 2 * half + 1, x0 = 512 - half, y0 = 384 - half;
    auto of = [&](int x, int y) {
        if (!img.Contains(x0 + x, y0 + y)) return false;
        const Rgb c = img.At(x0 + x, y0 + y);
        return Chroma(c) >= 60 && HueNear(c, hue, kDemoHueTolerance);
    };
    std::vector<char> inner(static_cast<size_t>(w) * static_cast<size_t>(w), 0);
    for (int y = 1; y + 1 < w; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1 && all; ++dx) all = of(x + dx, y + dy);
            inner[static_cast<size_t>(y * w + x)] = all;
        }
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            if (!inner[static_cast<size_t>(y * w + x)]) continue;
            Piece piece;
            inner[static_cast<size_t>(y * w + x)] = 0;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const std::pair<int, int> p = stack.back();
                stack.pop_back();
                ++piece.size;
                piece.x += x0 + p.first;
                piece.y += y0 + p.second;
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& s : d) {
                    const int nx = p.first + s[0], ny = p.second + s[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= w || !inner[static_cast<size_t>(ny * w + nx)]) continue;
                    inner[static_cast<size_t>(ny * w + nx)] = 0;
                    stack.push_back({nx, ny});
                }
            }
            piece.x /= piece.size;
            piece.y /= piece.size;
            pieces.push_back(piece);
        }
    return pieces;
}

// Inner pixels of the hue around the screen centre.
int HuePixels(const Image& img, double hue) {
    int n = 0;
    for (const Piece& p : HuePieces(img, hue, 190)) n += p.size;
    return n;
}

// Pieces of the hue large enough to be a part of the model rather than a few stray pixels.
int HueParts(const Image& img, double hue) {
    int n = 0;
    for (const Piece& p : HuePieces(img, hue, 190)) n += p.size >= 40;
    return n;
}

// Hue bins (30 degrees wide) that hold at least 1% of the coloured, non-wall pixels around the
// screen centre, and the share of dark pixels there: the model's material colours and the black
// texels of its texture.
struct ModelLook {
    int hueBins = 0;
    double darkShare = 0;
};
ModelLook LookAtModel(const Image& img) {
    int bins[12] = {0};
    int coloured = 0, dark = 0, total = 0;
    for (int y = 384 - 150; y <= 384 + 150; ++y) {
        for (int x = 512 - 150; x <= 512 + 150; ++x) {
            Rgb c = img.At(x, y);
            if (HueNear(c, 300, 25)) continue;  // the back wall
            ++total;
            if (Intensity(c) < 40) ++dark;
            if (Chroma(c) >= 60) {
                ++bins[static_cast<int>(Hue(c) / 30.0) % 12];
                ++coloured;
            }
        }
    }
    ModelLook look;
    for (int b : bins) look.hueBins += (coloured > 0 && b * 100 >= coloured);
    look.darkShare = total ? static_cast<double>(dark) / total : 0.0;
    return look;
}

class ModelSceneTest : public ViewerTest {
protected:
    // 4X, OK, No; then confirms the model-file message with this text, if one is expected.
    Window StartModelScene(const xdriver::ViewerProcess::Options& options, const char* expectedError) {
        StartViewer(options);
        if (HasFatalFailure()) return 0;
        Window dlg = WaitDialog();
        if (!dlg) return 0;
        ClickSamples(dlg, 4);
        ClickOk(dlg);
        AnswerQuestion(false);
        if (HasFatalFailure()) return 0;
        if (expectedError) {
            Window box = WaitMessageBox("Error");
            if (!box) return 0;
            EXPECT_EQ(x.MessageText(box), expectedError);
            EXPECT_TRUE(x.WaitForFocus(box, kAppearMs));
            x.Key(XK_Return);
        }
        return WaitFrame();
    }

    // The largest dark share of the model over the pictures that follow from: at least 24 new
    // frames, and until it reaches enough (or the deadline passes); start is the share of from.
    double DarkestOver(Window frame, Image from, double start, double enough) {
        double darkest = start;
        int pictures = 0;
        xdriver::WaitUntil(
            [&] {
                from = CaptureNewFrame(frame, from);
                if (from.Empty()) return false;
                darkest = std::max(darkest, LookAtModel(from).darkShare);
                return ++pictures >= 24 && darkest >= enough;
            },
            60000, 10);
        return darkest;
    }
};

// No 3DS folder: the missing-file message, then the room, the spheres and the marker.
TEST_F(ModelSceneTest, MissingModelFileShowsTheMessageThenTheRoom) {
    Window frame = StartModelScene({}, kMissingFileText);
    ASSERT_NE(frame, 0u);
    Image img = CaptureDrawn(frame);
    ASSERT_FALSE(img.Empty());
    Shot(img, "room");
    ExpectWalls(img, true);
    ExpectLightAndSpheres(img);
    EXPECT_LT(ModelCoverage(img, 60), 0.05) << "something is drawn where no model was loaded";
    // None of the demo's own colours is in the room itself.
    for (double hue : {kVioletHue, kRoseHue, kTealHue}) EXPECT_EQ(HuePixels(img, hue), 0) << "hue " << hue;

    // The spheres keep moving.
    int n0 = FindSphereFrame(img);
    Image later;
    ASSERT_TRUE(xdriver::WaitUntil(
        [&] {
            later = x.Capture(frame);
            return FindSphereFrame(later) > n0 + 10;
        },
        kAppearMs, 50))
        << "the spheres did not move on";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// A file that is not a 3DS file: the primary-chunk message, then the room.
TEST_F(ModelSceneTest, ForeignModelFileShowsThePrimaryChunkMessageThenTheRoom) {
    xdriver::ViewerProcess::Options o;
    o.files.push_back({"3DS/SCENE.3ds", "This is a text file, not a model.\n"});
    Window frame = StartModelScene(o, kForeignFileText);
    ASSERT_NE(frame, 0u);
    Image img = CaptureDrawn(frame);
    ASSERT_FALSE(img.Empty());
    Shot(img, "room");
    ExpectWalls(img, true);
    ExpectLightAndSpheres(img);
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// The demo scene: no message, the model in the middle of the room in several material colours
// and with its texture (whose black texels vanish when the image is missing), turning, with the
// spheres moving; the walls keep their hues from the first picture on. The textured sides of
// the crate face the camera only in part of each turn, so the texture's dark share is the
// largest over pictures of the spinning model.
TEST_F(ModelSceneTest, DemoSceneShowsTheTurningModelInTheRoom) {
    std::ifstream probe(std::string(VIEWER_DEMO_DIR) + "/3DS/SCENE.3ds", std::ios::binary);
    ASSERT_TRUE(probe.good()) << "the demo scene " << VIEWER_DEMO_DIR << "/3DS/SCENE.3ds is missing";
    xdriver::ViewerProcess::Options o;
    o.copyDemo = true;
    Window frame = StartModelScene(o, nullptr);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(x.WaitForWindow("Error", 100, false, viewer.Pid()), 0u);
    EXPECT_EQ(x.WaitForWindow("Warning", 100, false, viewer.Pid()), 0u);
    // The room is drawn untextured whatever texture loading or the model left bound: the very
    // first picture already shows every wall in its own hue, and so does the next one.
    Image drawn = CaptureDrawn(frame);
    ASSERT_FALSE(drawn.Empty());
    Shot(drawn, "drawn");
    ExpectWalls(drawn, true);
    Image first = CaptureNewFrame(frame, drawn);
    ASSERT_FALSE(first.Empty());
    Shot(first, "first");
    ExpectWalls(first, true);
    ExpectLightAndSpheres(first);
    EXPECT_GT(ModelCoverage(first, 60), 0.3) << "no model in the middle of the room";
    ModelLook look = LookAtModel(first);
    EXPECT_GE(look.hueBins, 3) << "the model does not show its material colours";

    // Later frames: the model has turned (the middle changes) and the spheres moved on.
    int n0 = FindSphereFrame(first);
    Image later;
    ASSERT_TRUE(xdriver::WaitUntil(
        [&] {
            later = x.Capture(frame);
            return FindSphereFrame(later) > n0 + 30;
        },
        kAppearMs, 50))
        << "the spheres did not move on";
    Shot(later, "later");
    EXPECT_GT(ChangedShare(first, later, 512, 384, 60), 0.1) << "the model does not turn";
    const double darkest = DarkestOver(frame, later, look.darkShare, 0.02);
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);

    // The same scene without its texture images: the textured part turns white, its black
    // texels are gone.
    viewer.Reset();
    xdriver::ViewerProcess::Options bare;
    bare.copies.push_back({std::string(VIEWER_DEMO_DIR) + "/3DS/SCENE.3ds", "3DS/SCENE.3ds"});
    frame = StartModelScene(bare, nullptr);
    ASSERT_NE(frame, 0u);
    Image plain = CaptureNewFrame(frame, CaptureDrawn(frame));
    Shot(plain, "without-images");
    const double plainDarkest = DarkestOver(frame, plain, LookAtModel(plain).darkShare, 0);
    std::printf("demo model: %d hue bins, %.3f dark with its texture at most; %.3f dark without\n", look.hueBins,
                darkest, plainDarkest);
    EXPECT_GT(darkest, 0.01) << "no texture on the model";
    EXPECT_GT(darkest, plainDarkest * 4) << "the model looks the same without its texture";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// The demo's crate shows its faces in their own materials, violet and rose beside the texture,
// and the spike mesh that four keyframer nodes place shows in several places at once: watched
// while the model spins, the best pictures have both colours in a side's worth of pixels and
// the teal of the spikes in three or four separate parts (one mesh drawn once would be one).
TEST_F(ModelSceneTest, DemoSceneShowsTheCratesMaterialsAndItsSpikesApart) {
    xdriver::ViewerProcess::Options o;
    o.copyDemo = true;
    Window frame = StartModelScene(o, nullptr);
    ASSERT_NE(frame, 0u);
    int violet = 0, rose = 0, spikes = 0;
    Image bestSpikes;
    xdriver::WaitUntil(
        [&] {
            const Image img = x.Capture(frame);
            if (img.Empty()) return false;
            violet = std::max(violet, HuePixels(img, kVioletHue));
            rose = std::max(rose, HuePixels(img, kRoseHue));
            const int parts = HueParts(img, kTealHue);
            if (parts > spikes) {
                spikes = parts;
                bestSpikes = img;
            }
            return violet >= 300 && rose >= 300 && spikes >= 4;
        },
        60000, 30);
    if (!bestSpikes.Empty()) Shot(bestSpikes, "spikes");
    std::printf("demo crate: %d violet and %d rose pixels at most; spikes: %d parts at most\n", violet, rose, spikes);
    EXPECT_GE(violet, 300) << "the crate's violet sides never showed";
    EXPECT_GE(rose, 300) << "the crate's rose sides never showed";
    EXPECT_GE(spikes, 3) << "the spike mesh shows in " << spikes << " places only";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

// Where the model spins to in frame n (counted from 1): the scene's placement of the model,
// scale 0.5 after a constant 1 degree and the three spin angles n - 1 + 45 about x, z and y.
Vec3 PlacedAt(Vec3 p, int n) {
    const double a = (n - 1 + 45) * M_PI / 180, one = M_PI / 180;
    auto aboutX = [](Vec3 v, double t) {
        return Vec3{v.x, std::cos(t) * v.y - std::sin(t) * v.z, std::sin(t) * v.y + std::cos(t) * v.z};
    };
    auto aboutY = [](Vec3 v, double t) {
        return Vec3{std::cos(t) * v.x + std::sin(t) * v.z, v.y, -std::sin(t) * v.x + std::cos(t) * v.z};
    };
    auto aboutZ = [](Vec3 v, double t) {
        return Vec3{std::cos(t) * v.x - std::sin(t) * v.y, std::sin(t) * v.x + std::cos(t) * v.y, v.z};
    };
    return aboutX(aboutX(aboutZ(aboutY(p, a), a), a), one) * 0.5;
}

// The spikes are where their nodes put them: in captures of frames spread over a whole turn,
// every teal part of the picture lies on the projected centre of one of the spike instances'
// boxes (as the reader places them), and each of the four is seen there in some frame.
TEST_F(ModelSceneTest, DemoSpikesShowWhereTheirNodesPutThem) {
    C3dsModel model;
    ASSERT_TRUE(w3ds::LoadBytes(model, w3ds::ReadFile(std::string(VIEWER_DEMO_DIR) + "/3DS/SCENE.3ds")));
    std::vector<Vec3> centres;
    for (const Instance3ds& in : model.m_instances) {
        if (model.m_model.objects[static_cast<size_t>(in.object)].name != "Spike") continue;
        centres.push_back(Vec3{(in.boundsMin.x + in.boundsMax.x) / 2.0, (in.boundsMin.y + in.boundsMax.y) / 2.0,
                               (in.boundsMin.z + in.boundsMax.z) / 2.0});
    }
    ASSERT_EQ(centres.size(), 4u);
    ScratchDir dir("msaaviewer-spikes");
    ASSERT_TRUE(CopyDemoScene(dir.Path()));
    const View v = ModelSceneView();
    std::vector<int> seen(centres.size(), 0);
    for (int n = 1; n <= 360; n += 45) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const RunResult r = RunToEnd(VIEWER_BINARY, {"-s", "0", "-S", "model", "-f", std::to_string(n), "-c", dir / "f.png"},
                                     dir.Path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image img = LoadPng(dir / "f.png");
        ASSERT_FALSE(img.Empty());
        for (const Piece& p : HuePieces(img, kTealHue, 190)) {
            if (p.size < 40) continue;
            double nearest = 1e9;
            size_t which = 0;
            for (size_t k = 0; k < centres.size(); ++k) {
                const ScreenPoint s = Project(v, PlacedAt(centres[k], n));
                const double d = std::hypot(s.x - p.x, s.y - p.y);
                if (d < nearest) {
                    nearest = d;
                    which = k;
                }
            }
            EXPECT_LT(nearest, 20) << "a teal part at (" << p.x << "," << p.y << ") of " << p.size
                                   << " pixels is where no spike is";
            if (nearest < 20) ++seen[which];
        }
        if (HasFailure()) Shot(img, "spikes-frame-" + std::to_string(n));
    }
    for (size_t k = 0; k < centres.size(); ++k)
        EXPECT_GT(seen[k], 0) << "the spike instance " << k << " never showed where its node puts it";
}

// Real models from Debian's assimp test models, copied as 3DS/SCENE.3ds with their textures
// (named in upper case in the files: the lookup ignores case), render textured: with the images
// present the picture carries texture detail that the same model without its images lacks.
TEST_F(ModelSceneTest, RealAssimpModelsRenderTextured) {
    struct Case {
        const char* model;
        std::vector<const char*> images;
    };
    const Case cases[] = {
        {"test1.3ds", {"CWALL02.jpg", "IMAGE1.jpg", "IMAGE2.jpg"}},  // JPEG textures
        {"cube_with_diffuse_texture.3DS", {"test.png"}},             // a PNG texture
    };
    const std::string dir = kAssimpModels;
    for (const Case& c : cases) {
        ASSERT_FALSE(ReadFile(dir + "/" + c.model).empty()) << c.model << ": assimp-testmodels is not installed";
        Image textured, plain;
        for (int withTextures = 1; withTextures >= 0; --withTextures) {
            xdriver::ViewerProcess::Options o;
            o.copies.push_back({dir + "/" + c.model, "3DS/SCENE.3ds"});
            if (withTextures) {
                for (const char* t : c.images) o.copies.push_back({dir + "/" + t, std::string("3DS/") + t});
            }
            Window frame = StartModelScene(o, nullptr);
            ASSERT_NE(frame, 0u) << c.model;
            // A frame after the first, which alone draws the room under the texture loading left.
            Image img = CaptureNewFrame(frame, CaptureDrawn(frame));
            ASSERT_FALSE(img.Empty());
            Shot(img, std::string(c.model) + (withTextures ? "-textured" : "-without-images"));
            (withTextures ? textured : plain) = img;
            x.RequestClose(frame);
            EXPECT_EQ(ExpectExit(), 0) << c.model;
            viewer.Reset();
        }
        int ct = DistinctColours(textured), cp = DistinctColours(plain);
        double wt = WhiteShare(textured), wp = WhiteShare(plain);
        std::printf("%s: %d colours, %.3f white with its images; %d colours, %.3f white without\n",
                    c.model, ct, wt, cp, wp);
        EXPECT_GT(ct, cp * 3) << c.model << " shows no texture detail";
        EXPECT_GT(wp, 0.05) << c.model << " without its images should be drawn white";
        EXPECT_LT(wt * 4, wp) << c.model << " is drawn white although its images are there";
    }
}

// Damaged files and files without a mesh: each warning is shown in a box and copied to standard
// error, and once they are answered the viewer draws what was read (the whole first box of a file
// cut inside its second object; nothing but the room for the others).
TEST_F(ModelSceneTest, DamagedOrMeshlessFilesWarnAndShowWhatWasRead) {
    const std::string cut = "This 3DS file ends inside a chunk: chunk 0x4D4D claims ";
    const std::string noMesh = "This 3DS file holds no mesh: there is nothing of it to draw";
    w3ds::BoxOptions big;
    big.half = 6;
    const w3ds::Bytes two = w3ds::SceneFile({w3ds::BoxObject("first", big), w3ds::BoxObject("second", big)});
    struct Case {
        const char* what;
        w3ds::Bytes file;
        std::vector<std::string> warnings;  // text prefixes, in order
        bool modelDrawn;
    };
    const Case cases[] = {
        {"cut inside the second object", w3ds::Bytes(two.begin(), two.end() - 7), {cut}, true},
        {"empty editor chunk", w3ds::Serialize(w3ds::Primary({w3ds::Version(3), w3ds::Editor({})})), {noMesh}, false},
        {"materials only", w3ds::SceneFile({w3ds::SimpleMaterial("A", 200, 10, 10)}), {noMesh}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xdriver::ViewerProcess::Options o;
        o.files.push_back({"3DS/SCENE.3ds", std::string(c.file.begin(), c.file.end())});
        ASSERT_TRUE(StartThroughDialog(4, o));
        AnswerQuestion(false);
        ASSERT_FALSE(HasFatalFailure());
        for (const std::string& warning : c.warnings) {
            Window box = WaitMessageBox("Warning");
            ASSERT_NE(box, 0u);
            const std::string text = x.MessageText(box);
            EXPECT_EQ(text.rfind(warning, 0), 0u) << text;
            EXPECT_NE(viewer.Output().find("msaaviewer: Warning: " + text + "\n"), std::string::npos) << viewer.Output();
            EXPECT_TRUE(x.WaitForFocus(box, kAppearMs));
            x.Key(XK_Return);
            ASSERT_TRUE(xdriver::WaitUntil([&] { return x.WaitForWindow("Warning", 0, false, viewer.Pid()) != box; },
                                           kAppearMs, 20));
        }
        Window frame = WaitFrame();
        ASSERT_NE(frame, 0u);
        EXPECT_EQ(x.WaitForWindow("Warning", 100, false, viewer.Pid()), 0u) << "a warning too many";
        Image img = CaptureDrawn(frame);
        ASSERT_FALSE(img.Empty());
        Shot(img, c.what);
        ExpectWalls(img, true);
        if (c.modelDrawn)
            EXPECT_GT(ModelCoverage(img, 40), 0.5) << "what was read is not drawn";
        else
            EXPECT_LT(ModelCoverage(img, 40), 0.05) << "something is drawn where no mesh was read";
        x.RequestClose(frame);
        EXPECT_EQ(ExpectExit(), 0);
        viewer.Reset();
    }
}

}  // namespace
}  // namespace e2e
