// The model scene as a user sees it after 4X, OK, No: the room's walls where the camera puts
// them, the orbiting spheres at their first positions, the light marker, the model with its
// textures and colours, motion over time, antialiased silhouettes, and the messages for a
// missing or foreign model file.
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "e2e_common.h"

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

// The demo scene: no message, the model in the middle of the room in several material colours
// and with its texture (whose black texels vanish when the image is missing), turning, with the
// spheres moving; the walls keep their hues from the first picture on.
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
    ModelLook plainLook = LookAtModel(plain);
    std::printf("demo model: %d hue bins, %.3f dark with its texture; %.3f dark without\n", look.hueBins,
                look.darkShare, plainLook.darkShare);
    EXPECT_GT(look.darkShare, 0.01) << "no texture on the model";
    EXPECT_GT(look.darkShare, plainLook.darkShare * 4) << "the model looks the same without its texture";
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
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

}  // namespace
}  // namespace e2e
