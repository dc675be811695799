// The model scene's light and marker: the directional light in world space, the marker line in
// modes 1 and 2 ending at the target of the frame before, and the room's walls and the orbiting
// spheres where the geometry puts them.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "frame/MainFrame.h"
#include "model3ds/C3dsModel.h"
#include "scene_test_gl.h"
#include "scenes/ModelScene.h"
#include "scenes/Shapes.h"

namespace {

using scenetest::CountOf;
using scenetest::Feedback;
using scenetest::FeedbackPrimitive;
using scenetest::FeedbackVertex;

struct ModelSceneTest : scenetest::GLFixture {
    CMainFrame frame;
    void SetUp() override {
        scenetest::GLFixture::SetUp();
        ResetShapeListCache();
        frame.m_fLightPos[0] = 0.5f;
        frame.m_fLightPos[1] = 5.0f;
        frame.m_fLightPos[2] = 23.0f;
        frame.m_fLightPos[3] = 0.0f;
    }
    // The end of a model-scene frame: the motion's one step, from the camera's look-at point.
    void EndFrame() {
        SceneStep step;
        step.bModelScene = true;
        step.nLightTargetMode = frame.m_nLightTargetMode;
        step.lookAt[0] = frame.m_camera.m_lookAt.x;
        step.lookAt[1] = frame.m_camera.m_lookAt.y;
        step.lookAt[2] = frame.m_camera.m_lookAt.z;
        AdvanceSceneMotion(&frame.m_motion, step);
    }
    // The marker lines one frame draws (the frame then ends).
    std::vector<FeedbackPrimitive> Lines() {
        std::vector<FeedbackPrimitive> lines;
        for (const FeedbackPrimitive& p : Feedback([&] { frame.DrawLightAndTarget(); })) {
            if (p.kind == GL_LINE_TOKEN) lines.push_back(p);
        }
        EndFrame();
        return lines;
    }
};

// The centre of a set of primitives' vertices.
FeedbackVertex Centre(const std::vector<FeedbackPrimitive>& prims) {
    FeedbackVertex c = {};
    int n = 0;
    for (const FeedbackPrimitive& p : prims) {
        for (const FeedbackVertex& v : p.vertices) {
            c.x += v.x;
            c.y += v.y;
            c.z += v.z;
            ++n;
        }
    }
    if (n) {
        c.x /= n;
        c.y /= n;
        c.z /= n;
    }
    return c;
}

TEST_F(ModelSceneTest, LightIsDirectionalAndItsMarkerSitsAtItsPosition) {
    std::vector<FeedbackPrimitive> prims = Feedback([&] { frame.DrawLightAndTarget(); });
    GLfloat position[4], diffuse[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(position[0], 0.5f);
    EXPECT_FLOAT_EQ(position[1], 5.0f);
    EXPECT_FLOAT_EQ(position[2], 23.0f);
    EXPECT_FLOAT_EQ(position[3], 0.0f);
    EXPECT_FLOAT_EQ(diffuse[0], 0.8f);
    EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "lighting is left on";
    // Mode 0: the green marker sphere only, no line.
    ASSERT_GT(CountOf(prims, GL_POLYGON_TOKEN), 100);
    EXPECT_EQ(CountOf(prims, GL_LINE_TOKEN), 0);
    FeedbackVertex c = Centre(prims);
    EXPECT_NEAR(c.x, 0.5, 0.01);
    EXPECT_NEAR(c.y, 5.0, 0.01);
    EXPECT_NEAR(c.z, 23.0, 0.01);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].g, 1.0f);
    EXPECT_FLOAT_EQ(prims[0].vertices[0].r, 0.0f);
    double key = static_cast<double>(0.02f);
    EXPECT_NE(FindShapeList(kShapeKindSphere, &key, 1), 0u) << "the marker is the float 0.02 sphere";
}

TEST_F(ModelSceneTest, MarkerLineFollowsTheModeOneFrameLate) {
    frame.m_camera.m_lookAt = {1.0, 2.0, 3.0};
    EXPECT_TRUE(Lines().empty());

    // Mode 1: the line from the light to the origin, from the first frame on.
    frame.m_nLightTargetMode = 1;
    std::vector<FeedbackPrimitive> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].vertices[0].x, 0.5, 1e-3);
    EXPECT_NEAR(lines[0].vertices[0].z, 23.0, 1e-3);
    EXPECT_NEAR(lines[0].vertices[1].x, 0.0, 1e-3);
    EXPECT_NEAR(lines[0].vertices[1].y, 0.0, 1e-3);
    EXPECT_FLOAT_EQ(lines[0].vertices[0].g, 1.0f);

    // Mode 2: the first frame still ends at the origin, the next at the look-at point.
    frame.m_nLightTargetMode = 2;
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].vertices[1].y, 0.0, 1e-3);
    EXPECT_EQ(frame.m_motion.fLightTarget[1], 2.0f);
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].vertices[1].x, 1.0, 1e-3);
    EXPECT_NEAR(lines[0].vertices[1].y, 2.0, 1e-3);
    EXPECT_NEAR(lines[0].vertices[1].z, 3.0, 1e-3);

    // Back to mode 0: no line at once, and the target returns to the origin.
    frame.m_nLightTargetMode = 0;
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(frame.m_motion.fLightTarget[0], 0.0f);
    EXPECT_EQ(frame.m_motion.fLightTarget[2], 0.0f);
}

TEST_F(ModelSceneTest, RoomWallsInWorldCoordinatesAndTheFixedSphere) {
    std::vector<FeedbackPrimitive> prims = Feedback([] { DrawRoom(); });
    ASSERT_GT(prims.size(), 5u);
    struct Wall {
        float r, g, b;
        float cx, cy, cz;
    } walls[] = {
        {1, 0, 1, 0, 5, -25},     // back
        {0.9f, 0, 0, 0, -15, -5},  // floor
        {0, 0, 0.9f, 0, 25, -5},  // ceiling
        {1, 0, 0, -20, 5, -5},    // left
        {0, 0, 1, 20, 5, -5},     // right
    };
    // Each wall arrives as two triangles.
    ASSERT_GT(prims.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::vector<FeedbackPrimitive> wall = {prims[2 * i], prims[2 * i + 1]};
        std::vector<FeedbackVertex> corners = scenetest::Corners(wall);
        ASSERT_EQ(corners.size(), 4u);
        FeedbackVertex c = {};
        for (const FeedbackVertex& v : corners) {
            c.x += v.x / 4;
            c.y += v.y / 4;
            c.z += v.z / 4;
        }
        EXPECT_NEAR(c.x, walls[i].cx, 1e-2);
        EXPECT_NEAR(c.y, walls[i].cy, 1e-2);
        EXPECT_NEAR(c.z, walls[i].cz, 1e-2);
        EXPECT_FLOAT_EQ(corners[0].r, walls[i].r);
        EXPECT_FLOAT_EQ(corners[0].g, walls[i].g);
        EXPECT_FLOAT_EQ(corners[0].b, walls[i].b);
        // Normals into the room: the winding faces the room's inside (its centre (0, 5, -5)).
        float n[3];
        scenetest::WindingNormal(wall, n);
        EXPECT_GT(n[0] * (0 - c.x) + n[1] * (5 - c.y) + n[2] * (-5 - c.z), 0.0f);
    }
    std::vector<FeedbackPrimitive> sphere(prims.begin() + 10, prims.end());
    FeedbackVertex c = Centre(sphere);
    EXPECT_NEAR(c.x, 0.8, 0.01);
    EXPECT_NEAR(c.y, -11.8, 0.01);
    EXPECT_NEAR(c.z, 0.0, 0.01);
}

TEST_F(ModelSceneTest, OrbitingSpheresStartAtTheirFirstPositionsAndAdvance) {
    C3dsModel model;
    frame.m_pModel = &model;
    // Room and fixed sphere first: count them to find the moving spheres after.
    size_t nRoom = Feedback([] { DrawRoom(); }).size();
    size_t nSmall = Feedback([] { DrawCachedSphere(0.6); }).size();
    std::vector<FeedbackPrimitive> prims = Feedback([&] { frame.DrawModelScene(); });
    ASSERT_GT(prims.size(), nRoom + nSmall);
    std::vector<FeedbackPrimitive> first(prims.begin() + nRoom, prims.begin() + nRoom + nSmall);
    std::vector<FeedbackPrimitive> second(prims.begin() + nRoom + nSmall, prims.end());
    FeedbackVertex a = Centre(first), b = Centre(second);
    EXPECT_NEAR(a.x, -3, 0.02);
    EXPECT_NEAR(a.y, 0, 0.02);
    EXPECT_NEAR(a.z, 17, 0.02);
    EXPECT_NEAR(b.x, 4, 0.02);
    EXPECT_NEAR(b.y, 2, 0.02);
    EXPECT_NEAR(b.z, 10, 0.02);
    EXPECT_NEAR(first[0].vertices[0].g, 0.84, 1e-3);
    EXPECT_NEAR(second[0].vertices[0].r, 0.56, 1e-3);
    EXPECT_EQ(frame.m_motion.fOrbitPhaseA, 0.0f) << "drawing leaves the motion as it is";
    EndFrame();
    EXPECT_EQ(frame.m_motion.fOrbitPhaseA, 0.006f);
    EXPECT_EQ(frame.m_motion.fOrbitPhaseB, 0.008f);
    // A later frame: the phases move the spheres along their paths.
    frame.m_motion.fOrbitPhaseA = 1.0f;
    frame.m_motion.fOrbitPhaseB = 2.0f;
    prims = Feedback([&] { frame.DrawModelScene(); });
    second.assign(prims.begin() + nRoom + nSmall, prims.end());
    b = Centre(second);
    EXPECT_NEAR(b.x, 1.8 * std::sin(1.0) + 4, 0.02);
    EXPECT_NEAR(b.y, 4 * std::cos(2.0) - 2, 0.02);
    EXPECT_NEAR(b.z, 2 * std::sin(1.0) + 10, 0.02);
    GLint depth;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    frame.m_pModel = nullptr;
}

}  // namespace

namespace {

// The RGB of one pixel of the pbuffer (single-sample, so read directly).
std::vector<int> PixelAt(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// True when a pixel within radius of (x, y) has the colour, each channel within 12.
bool ColourNear(int x, int y, int radius, std::vector<int> rgb) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const std::vector<int> p = PixelAt(x + dx, y + dy);
            if (std::abs(p[0] - rgb[0]) <= 12 && std::abs(p[1] - rgb[1]) <= 12 && std::abs(p[2] - rgb[2]) <= 12)
                return true;
        }
    return false;
}

}  // namespace

// A model whose last object is textured leaves its texture enabled and bound. The room, the
// spheres, the marker and its line are drawn in their own colours all the same: with a grey
// texture that would halve every colour, each wall, both spheres and the line keep their hue,
// and the model itself wears its texture.
TEST_F(ModelSceneTest, RoomSpheresAndLineIgnoreTheModelsTexture) {
    const unsigned char grey[4] = {128, 128, 128, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);

    // One textured white triangle at the room's centre, away from every sample point.
    C3dsModel model;
    model.m_model.materials.push_back(Material3ds{});
    model.m_model.materials[0].texture = texture;
    Object3ds object{};
    object.vertices = {{-1, 4, 0}, {1, 4, 0}, {0, 6, 0}};
    object.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    object.faces = {{{0, 1, 2}}};
    object.materialIndex = 0;
    object.hasTexture = true;
    model.m_model.objects.push_back(object);
    frame.m_pModel = &model;
    frame.m_nLightTargetMode = 1;

    // From (0, 5, 30) down the -z axis through the open side of the room, 90 degrees wide.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, 1.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 5, 30, 0, 5, 0, 0, 1, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // As the previous frame's model left it.
    glEnable(GL_TEXTURE_2D);
    frame.DrawLightAndTarget();
    glDisable(GL_LIGHTING);  // plain colours, so each can be compared exactly
    glEnable(GL_TEXTURE_2D);
    frame.DrawModelScene();
    glFinish();
    frame.m_pModel = nullptr;

    // Window position of a world point under the current matrices.
    auto project = [](double x, double y, double z, int* wx, int* wy) {
        GLdouble mv[16], pr[16], ox, oy, oz;
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        gluProject(x, y, z, mv, pr, vp, &ox, &oy, &oz);
        *wx = static_cast<int>(std::lround(ox));
        *wy = static_cast<int>(std::lround(oy));
    };
    struct Sample {
        const char* what;
        double x, y, z;
        int radius;
        std::vector<int> rgb;
    } samples[] = {
        {"back wall", 8, 15, -25, 0, {255, 0, 255}},
        {"floor", 0, -15, 5, 0, {230, 0, 0}},
        {"ceiling", 0, 25, 5, 0, {0, 0, 230}},
        {"left wall", -20, 5, 5, 0, {255, 0, 0}},
        {"right wall", 20, 5, 5, 0, {0, 0, 255}},
        {"first sphere", -3, 0, 17, 1, {26, 214, 135}},
        {"second sphere", 4, 2, 10, 1, {143, 214, 33}},
        {"marker line", 0.25, 2.5, 11.5, 2, {0, 255, 0}},
        {"model, under its texture", 0, 4.6, 0, 0, {128, 128, 128}},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        int x = 0, y = 0;
        project(s.x, s.y, s.z, &x, &y);
        ASSERT_TRUE(x > 2 && x < scenetest::kSize - 3 && y > 2 && y < scenetest::kSize - 3) << x << ", " << y;
        const std::vector<int> seen = PixelAt(x, y);
        EXPECT_TRUE(ColourNear(x, y, s.radius, s.rgb))
            << "at " << x << ", " << y << ": " << seen[0] << " " << seen[1] << " " << seen[2];
    }
    glDisable(GL_DEPTH_TEST);
    glDeleteTextures(1, &texture);
}
