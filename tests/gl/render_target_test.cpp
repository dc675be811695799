// Offscreen render targets on a real context: sample counts obtained, a resolve into a
// rectangle of another target, and the scene's frame drawn into a target, moved by a sub-pixel
// projection offset, without advancing the scene's motion.
#include <vector>

#include "compare/RenderTarget.h"
#include "frame/MainFrame.h"
#include "platform/gl_functions.h"
#include "scene_test_gl.h"
#include "scenes/Shapes.h"

namespace {

// Skipping inside SetUp also keeps the test body from running, so the tests below use framebuffer
// objects without checking for them.
struct RenderTargetTest : scenetest::GLFixture {
    void SetUp() override {
        scenetest::GLFixture::SetUp();
        if (!CurrentGLFunctions().bFramebufferObjects) GTEST_SKIP() << "no framebuffer objects";
    }
};

// The pixel (x, y) of bottom-up RGBA rows of width w.
const unsigned char* Pixel(const std::vector<unsigned char>& rgba, int w, int x, int y) {
    // The caller keeps x and y in range, as nothing is checked here. Row 0 is the bottom one: with
    // w 64, pixel (10, 20) starts at byte (20 * 64 + 10) * 4 = 5160.
    return &rgba[(static_cast<size_t>(y) * w + x) * 4];
}

TEST_F(RenderTargetTest, ResizeKeepsItsBuffersUntilSizeOrCountChange) {
    RenderTarget t;
    ASSERT_TRUE(t.Resize(64, 32, 0));
    EXPECT_EQ(t.SamplesObtained(), 0);
    const unsigned int first = t.Framebuffer();
    EXPECT_TRUE(t.Resize(64, 32, 1)) << "one sample is none";
    EXPECT_EQ(t.Framebuffer(), first) << "same size and count: the same buffers";
    // A refused size leaves the target not ready, even though it held usable buffers just before.
    EXPECT_FALSE(t.Resize(0, 32, 0));
    EXPECT_FALSE(t.Ready());
    EXPECT_FALSE(t.Resize(20000, 32, 0)) << "a size beyond any framebuffer";
    GLint nMax = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &nMax);
    if (nMax >= 2) {
        ASSERT_TRUE(t.Resize(64, 32, nMax));
        EXPECT_GE(t.SamplesObtained(), 2);
        EXPECT_EQ(t.SamplesObtained(), ObtainedFramebufferSamples(nMax));
        std::vector<unsigned char> rgba;
        EXPECT_FALSE(t.ReadPixels(0, 0, 4, 4, &rgba)) << "a multisample target is resolved before it is read";
    }
}

TEST_F(RenderTargetTest, ResolveCopiesARectangleToAnotherPlace) {
    GLint nMax = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &nMax);
    RenderTarget source, dest;
    // Without multisampling the source falls back to 0 samples, so the placement of the copy is
    // still tested.
    ASSERT_TRUE(source.Resize(32, 16, nMax >= 2 ? nMax : 0));
    ASSERT_TRUE(dest.Resize(64, 64, 0));
    // glClear acts on the bound framebuffer, so each target is bound before its own clear. The
    // blue left in dest marks the pixels the copy did not touch.
    dest.Bind();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    source.Bind();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    source.BlitInto(dest.Framebuffer(), 0, 0, 32, 16, 10, 20);
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(dest.ReadPixels(0, 0, 64, 64, &rgba));
    BindWindowFramebuffer();
    // The 32 x 16 rectangle placed at (10, 20) ends at x = 10 + 32 - 1 = 41 and y = 20 + 16 - 1 =
    // 35. The probes take two opposite corners and the pixels just outside them.
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{10, 20, true}, {41, 35, true}, {9, 20, false}, {42, 35, false}, {10, 19, false}, {41, 36, false}};
    for (const Probe& p : probes) {
        const unsigned char* c = Pixel(rgba, 64, p.x, p.y);
        EXPECT_EQ(c[0], p.red ? 255 : 0) << p.x << "," << p.y;
        EXPECT_EQ(c[2], p.red ? 0 : 255) << p.x << "," << p.y;
    }
}

// The scene's frame into a target: a sub-pixel offset of exactly one pixel moves the picture by
// one pixel; drawing never advances the motion.
TEST_F(RenderTargetTest, SceneFrameIntoATargetMovesWithTheProjectionOffset) {
    ResetShapeListCache();
    CMainFrame frame;
    frame.m_bModelScene = false;
    frame.SetupGLState();
    frame.m_motion.fGridAngle = 20.0f;
    RenderTarget t;
    const int w = 256, h = 192;
    ASSERT_TRUE(t.Resize(w, h, 0));
    std::vector<unsigned char> plain, moved;
    frame.DrawSceneInto(&t, 0, 0, w, h);
    ASSERT_TRUE(t.ReadPixels(0, 0, w, h, &plain));
    frame.DrawSceneInto(&t, 0, 0, w, h, 1.0, 0.0);
    ASSERT_TRUE(t.ReadPixels(0, 0, w, h, &moved));
    BindWindowFramebuffer();
    EXPECT_EQ(frame.m_motion.fGridAngle, 20.0f) << "drawing advanced the motion";
    long same = 0, lit = 0, unshiftedSame = 0;
    // x stops one short of the row's end because x + 1 is read as well; at x = 255 that would be
    // the first pixel of the next row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const unsigned char* a = Pixel(plain, w, x, y);
            const unsigned char* b = Pixel(moved, w, x + 1, y);
            const unsigned char* c = Pixel(moved, w, x, y);
            // Black pixels would match at either position and inflate both counts, so only lit
            // ones are compared.
            if (a[0] + a[1] + a[2] == 0) continue;
            ++lit;
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) ++same;
            if (a[0] == c[0] && a[1] == c[1] && a[2] == c[2]) ++unshiftedSame;
        }
    ASSERT_GT(lit, 5000);
    EXPECT_GT(same, lit * 95 / 100) << "the picture did not move by one pixel";
    // Neighbouring pixels of equal colour match even without the shift, so the limit is not zero.
    // With lit = 5001 the integer arithmetic gives 4500, and at most 4499 may match.
    EXPECT_LT(unshiftedSame, lit * 90 / 100) << "the offset changed nothing";
}

}  // namespace
