// A textured model in the model scene, as a user sees it: the model wears its texture, and the
// room's walls keep their own hues although the model's drawing leaves that texture enabled.
#include <cmath>
#include <string>
#include <vector>

#include "../unit/picture_test_images.h"
#include "e2e_common.h"
#include "support/writer3ds.h"

namespace e2e {
namespace {

// The texture's two colours: hues 45 and 200, unlike every wall (0, 240 and 300) and sphere.
constexpr unsigned char kAmber[3] = {255, 191, 0};
constexpr unsigned char kSky[3] = {0, 170, 255};
constexpr double kAmberHue = 45, kSkyHue = 200;

// A cube of side 10 in the file's units, every face mapped onto the whole texture.
std::string TexturedCubeFile() {
    std::vector<Vector3> vertices;
    std::vector<Vector2> uvs;
    std::vector<std::array<uint16_t, 3>> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            const uint16_t base = static_cast<uint16_t>(vertices.size());
            const float corners[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
            for (const auto& c : corners) {
                float p[3];
                p[axis] = 5.0f * side;
                p[(axis + 1) % 3] = c[0];
                p[(axis + 2) % 3] = c[1];
                vertices.push_back({p[0], p[1], p[2]});
                uvs.push_back({c[0] > 0 ? 1.0f : 0.0f, c[1] > 0 ? 1.0f : 0.0f});
            }
            faces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
            faces.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
        }
    const w3ds::Bytes file = w3ds::SceneFile(
        {w3ds::SimpleMaterial("STRIPES", 255, 255, 255, "stripes.bmp"),
         w3ds::Object("cube", {w3ds::Mesh({w3ds::VertexList(vertices), w3ds::TexCoords(uvs),
                                           w3ds::FaceList(faces, {w3ds::FaceMaterial("STRIPES", {})})})})});
    return std::string(file.begin(), file.end());
}

// An 8 x 8 picture: the left half amber, the right half sky blue.
std::string StripesBmp() {
    const testimg::Bytes bmp = testimg::MakeBmp(8, 8, testimg::Pattern(8, 8, [](int x, int, unsigned char* p) {
        const unsigned char* c = x < 4 ? kAmber : kSky;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }));
    return std::string(bmp.begin(), bmp.end());
}

// Share of the pixels around the screen centre whose hue is within 15 degrees of hue.
double HueShare(const Image& img, double hue) {
    int near = 0, total = 0;
    for (int y = 384 - 120; y <= 384 + 120; ++y)
        for (int x = 512 - 120; x <= 512 + 120; ++x) {
            if (!img.Contains(x, y)) continue;
            ++total;
            const Rgb c = img.At(x, y);
            if (Chroma(c) >= 60 && HueNear(c, hue, 15)) ++near;
        }
    return total ? static_cast<double>(near) / total : 0.0;
}

class ModelTextureTest : public ViewerTest {};

// Points of each wall that the start-up camera sees beside the cube, with the wall's hue.
struct WallPoint {
    const char* wall;
    Vec3 p;
    double hue;
};
const WallPoint kWalls[] = {
    {"back wall", {-12, 12, -25}, 300}, {"back wall", {12, 12, -25}, 300}, {"back wall", {0, 14, -25}, 300},
    {"floor", {0, -15, -12}, 0},        {"floor", {-9, -15, -18}, 0},      {"left wall", {-20, 2, -18}, 0},
    {"left wall", {-20, -4, -14}, 0},   {"right wall", {20, 2, -18}, 240}, {"right wall", {20, -4, -14}, 240},
};

// The cube wears both colours of its texture; every wall point shows its wall's own hue.
TEST_F(ModelTextureTest, WallsKeepTheirHuesBesideATexturedModel) {
    xdriver::ViewerProcess::Options o;
    o.files.push_back({"3DS/SCENE.3ds", TexturedCubeFile()});
    o.files.push_back({"3DS/stripes.bmp", StripesBmp()});
    Window frame = StartToFrame(4, false, o);
    ASSERT_NE(frame, 0u);
    EXPECT_EQ(x.WaitForWindow("Error", 100, false, viewer.Pid()), 0u);
    // A later frame: by then the model has been drawn before the room at least once.
    Image img;
    ASSERT_TRUE(xdriver::WaitUntil(
        [&] {
            img = x.Capture(frame);
            return !img.Empty() && HueShare(img, kAmberHue) > 0.02 && HueShare(img, kSkyHue) > 0.02;
        },
        20000, 50))
        << "the cube does not show both colours of its texture";
    img = x.Capture(frame);
    ASSERT_FALSE(img.Empty());
    Shot(img, "textured-cube");
    const View v = ModelSceneView();
    for (const WallPoint& w : kWalls) {
        const ScreenPoint s = Project(v, w.p);
        ASSERT_TRUE(s.visible) << w.wall;
        const Rgb c = MedianPatch(img, static_cast<int>(s.x), static_cast<int>(s.y), 2);
        EXPECT_TRUE(Intensity(c) >= 30 && HueNear(c, w.hue, 30))
            << w.wall << " at (" << s.x << "," << s.y << ") shows rgb(" << c.r << "," << c.g << "," << c.b
            << "), want hue " << w.hue;
    }
    x.RequestClose(frame);
    EXPECT_EQ(ExpectExit(), 0);
}

}  // namespace
}  // namespace e2e
