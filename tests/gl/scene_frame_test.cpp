// The frame's GL operations on a real context: viewport and projection, the fixed set-up of each
// scene, what RenderFrame draws and counts, the quad grid's geometry, the window's creation
// parameters on the real screen, and a real frame window whose viewport follows its resizes.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "frame/MainFrame.h"
#include "scene_test_gl.h"
#include "window_test_helpers.h"
#include "scenes/Shapes.h"
#include "temp_workdir.h"

namespace {

using scenetest::CountOf;
using scenetest::Feedback;
using scenetest::FeedbackPrimitive;

struct FrameGLTest : scenetest::GLFixture {
    CMainFrame frame;
    void SetUp() override {
        scenetest::GLFixture::SetUp();
        ResetShapeListCache();
    }
};

// Message boxes of a test: recorded and answered.
std::vector<std::string> g_captions;
int RecordAndAnswerOk(HWND, LPCSTR, LPCSTR caption, UINT) {
    g_captions.push_back(caption ? caption : "");
    return IDOK;
}

TEST_F(FrameGLTest, ResizeViewportUsesHeightOneForZero) {
    frame.ResizeViewport(640, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 1);
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    const double f = 1.0 / std::tan(22.5 * 3.141592653589793 / 180.0);
    const double zNear = 0.10000000149011612, zFar = 100.0;
    EXPECT_NEAR(p[0], f / 640.0, 1e-8);
    EXPECT_NEAR(p[5], f, 1e-6);
    EXPECT_NEAR(p[10], (zFar + zNear) / (zNear - zFar), 1e-6);
    EXPECT_NEAR(p[14], 2 * zFar * zNear / (zNear - zFar), 1e-6);
    EXPECT_EQ(p[11], -1.0);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The camera's view is on the modelview: the default camera sits at (0, 1.6, 1) looking along -z.
    GLdouble m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_NEAR(m[13], -1.6, 1e-6);
    EXPECT_NEAR(m[14], -1.0, 1e-9);
    EXPECT_NEAR(m[0], 1.0, 1e-9);
}

TEST_F(FrameGLTest, ResizeViewportAspectOfTheConfiguredSize) {
    frame.ResizeViewport(1024, 768);
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[5] / p[0], 1.3333333333333333, 1e-6);
    // Applying it again does not accumulate.
    frame.ResizeViewport(1024, 768);
    GLdouble q[16];
    glGetDoublev(GL_PROJECTION_MATRIX, q);
    EXPECT_EQ(p[0], q[0]);
}

TEST_F(FrameGLTest, SetupOfTheQuadGridScene) {
    // A fresh frame, as the probing window whose dialog was dismissed: the quad-grid set-up runs
    // and no model is loaded (no loader message either).
    g_captions.clear();
    SetMessageBoxHook(RecordAndAnswerOk);
    EXPECT_TRUE(frame.SetupGLState());
    SetMessageBoxHook(nullptr);
    EXPECT_TRUE(g_captions.empty());
    EXPECT_EQ(frame.m_pModel, nullptr);
    const float light[4] = {0, 0, 100, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame.m_fLightPos[i], light[i]) << i;
    EXPECT_EQ(frame.m_camera.m_eye.z, 10.0);
    EXPECT_EQ(frame.m_camera.m_eye.y, 5.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint func, shade;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(func, GL_LEQUAL);
    EXPECT_EQ(shade, GL_SMOOTH);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[3], 0.5f);
    EXPECT_FLOAT_EQ(clear[0], 0.0f);
}

TEST_F(FrameGLTest, SetupOfTheModelSceneWithTheModelMissing) {
    // An empty working directory, without a 3DS folder: the loader reports it, the scene stays.
    {
        TempWorkDir dir("scene_frame_test");
        ASSERT_TRUE(dir.ok());
        g_captions.clear();
        SetMessageBoxHook(RecordAndAnswerOk);
        frame.m_bModelScene = true;
        EXPECT_TRUE(frame.SetupGLState());
        SetMessageBoxHook(nullptr);
    }
    ASSERT_NE(frame.m_pModel, nullptr);
    EXPECT_EQ(g_captions, std::vector<std::string>{"Error"});
    EXPECT_EQ(frame.m_pModel->m_fScale, 0.5f);
    EXPECT_EQ(frame.m_pModel->m_dRotX, 45.0);
    EXPECT_EQ(frame.m_pModel->m_dRotY, 45.0);
    EXPECT_EQ(frame.m_pModel->m_dRotZ, 45.0);
    EXPECT_EQ(frame.m_pModel->m_dTransX, 0.0);
    const float light[4] = {0.5f, 5, 23, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame.m_fLightPos[i], light[i]) << i;
    EXPECT_EQ(frame.m_camera.m_eye.z, 25.0);

    // Its frames draw the room and the spheres: walls, spheres and marker, no model.
    frame.m_bActive = TRUE;
    int nBefore = frame.m_motion.nSpinFrame;
    std::vector<FeedbackPrimitive> prims = Feedback([&] { frame.RenderFrame(); });
    EXPECT_GT(CountOf(prims, GL_POLYGON_TOKEN), 3);
    EXPECT_EQ(frame.m_motion.nSpinFrame, nBefore + 1);
    EXPECT_EQ(frame.m_pModel->m_dRotX, nBefore + 45.0);
    EXPECT_FLOAT_EQ(frame.m_motion.fOrbitPhaseA, 0.006f);
    EXPECT_FLOAT_EQ(frame.m_motion.fOrbitPhaseB, 0.008f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(0x809D)) << "multisampling is off again after the scene";
    delete frame.m_pModel;
    frame.m_pModel = nullptr;
}

TEST_F(FrameGLTest, RenderFrameDrawsOnlyWhileActiveAndSpinsOnlyWhileAnimating) {
    frame.m_bModelScene = false;
    frame.SetupGLState();
    int nSpin = frame.m_motion.nSpinFrame;
    float fAngle = frame.m_motion.fGridAngle;
    frame.m_bActive = FALSE;
    EXPECT_TRUE(Feedback([&] { frame.RenderFrame(); }).empty());
    EXPECT_EQ(frame.m_motion.nSpinFrame, nSpin);
    EXPECT_EQ(frame.m_motion.fGridAngle, fAngle);

    frame.m_bActive = TRUE;
    frame.m_bAnimate = false;
    frame.RenderFrame();
    EXPECT_EQ(frame.m_motion.nSpinFrame, nSpin) << "the spin counter stands while the spin is off";
    EXPECT_EQ(frame.m_motion.fGridAngle, fAngle + 0.05f) << "the grid turns regardless";
    frame.m_bAnimate = true;
    frame.RenderFrame();
    EXPECT_EQ(frame.m_motion.nSpinFrame, nSpin + 1);
    // A frame without a window has no client area: the viewport is its creation size, whatever
    // the last WM_SIZE said (a real window's follows its client area, as the test below shows).
    frame.OnSize(0, 300, 200);
    frame.RenderFrame();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
}

// A real frame window, made as the viewer makes its two (a probe with its single-sample format,
// then the drawing window with it, the quad grid without the question), resized from outside as
// a window manager or a user would: every frame drawn after the resize has the client area's
// size as its viewport and its aspect in the projection.
TEST(FrameWindowGL, ViewportAndAspectFollowTheClientAreaAfterAResize) {
    ASSERT_NE(PlatformDisplay(), nullptr) << "this test needs an X display (DISPLAY)";
    ASSERT_NE(wintest::Other(), nullptr);
    ViewerOptions options;
    options.nSamples = 0;
    options.scene = SceneChoice::kGrid;
    CMainFrame* probe = new CMainFrame;
    probe->m_bSecondPass = false;
    probe->m_pOptions = &options;
    ASSERT_TRUE(probe->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr,
                              0, nullptr));
    const int format = probe->m_msaa.m_nChosenFormat;
    probe->DestroyWindow();
    ASSERT_NE(format, 0);
    CMainFrame* frame = new CMainFrame;
    frame->m_bSecondPass = true;
    frame->m_nPixelFormat = format;
    frame->m_pOptions = &options;
    ASSERT_TRUE(frame->Create(nullptr, "MFC OpenGL", WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault, nullptr, nullptr,
                              0, nullptr));
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    const struct {
        int width, height;
    } sizes[] = {{640, 360}, {300, 500}, {1024, 768}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        XResizeWindow(wintest::Other(), wintest::XWin(frame->m_hWnd), static_cast<unsigned>(size.width),
                      static_cast<unsigned>(size.height));
        XSync(wintest::Other(), False);
        RECT rc{};
        ASSERT_TRUE(wintest::PumpUntil([&] {
            return GetClientRect(frame->m_hWnd, &rc) && rc.right == size.width && rc.bottom == size.height;
        }, 10000));
        frame->RenderFrame();
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], size.width);
        EXPECT_EQ(viewport[3], size.height);
        GLdouble p[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p);
        EXPECT_NEAR(p[5] / p[0], static_cast<double>(size.width) / size.height, 1e-6);
    }
    frame->DestroyWindow();
    wintest::Settle();
    wintest::DropQuit();
}

// A viewer left running for years: the frame counters stop at their largest value instead of
// overflowing (a negative frame number in the screenshot line and the pause's title).
TEST_F(FrameGLTest, FrameCountersStopAtTheirLargestValue) {
    frame.m_bModelScene = false;
    frame.SetupGLState();
    frame.m_bActive = TRUE;
    frame.m_nFramesDrawn = INT_MAX - 1;
    frame.m_nMotionFrame = INT_MAX - 1;
    for (int i = 0; i < 3; ++i) frame.RenderFrame();
    EXPECT_EQ(frame.m_nFramesDrawn, INT_MAX);
    EXPECT_EQ(frame.m_nMotionFrame, INT_MAX);
}

TEST_F(FrameGLTest, ModelSceneWithoutAModelDrawsTheQuadGrid) {
    frame.m_bModelScene = true;
    frame.m_bActive = TRUE;
    float fAngle = frame.m_motion.fGridAngle;
    frame.RenderFrame();
    EXPECT_EQ(frame.m_motion.fGridAngle, fAngle + 0.05f);
}

TEST_F(FrameGLTest, SpinAngleIsDoubleAboutXAndFloatAboutYAndZ) {
    C3dsModel model;
    frame.m_pModel = &model;
    frame.m_bModelScene = true;
    frame.m_bActive = TRUE;
    int nSaved = frame.m_motion.nSpinFrame;
    frame.m_motion.nSpinFrame = 1 << 24;
    frame.RenderFrame();
    EXPECT_EQ(model.m_dRotX, 16777261.0);
    EXPECT_EQ(model.m_dRotY, static_cast<double>(static_cast<float>(16777261.0)));
    EXPECT_NE(model.m_dRotY, model.m_dRotX);
    EXPECT_EQ(model.m_dRotZ, model.m_dRotY);
    frame.m_motion.nSpinFrame = nSaved;
    frame.m_pModel = nullptr;
}

// The four corners of each of the grid's cells, in drawing order, from the feedback triangles.
std::vector<std::vector<scenetest::FeedbackVertex>> GridCells(const std::vector<FeedbackPrimitive>& prims) {
    std::vector<std::vector<scenetest::FeedbackVertex>> cells;
    for (size_t i = 0; i + 1 < prims.size(); i += 2) {
        cells.push_back(scenetest::Corners({prims[i], prims[i + 1]}));
    }
    return cells;
}

// The corner of a cell with this colour.
scenetest::FeedbackVertex CornerOfColour(const std::vector<scenetest::FeedbackVertex>& cell, float r,
                                         float g, float b) {
    for (const scenetest::FeedbackVertex& v : cell) {
        if (v.r == r && v.g == g && v.b == b) return v;
    }
    ADD_FAILURE() << "no corner of colour " << r << "," << g << "," << b;
    return scenetest::FeedbackVertex{};
}

TEST_F(FrameGLTest, QuadGridFirstFramesGeometry) {
    float fSaved = frame.m_motion.fGridAngle;
    frame.m_motion.fGridAngle = 0.0f;
    std::vector<FeedbackPrimitive> prims = Feedback([&] { frame.DrawQuadGrid(); });
    ASSERT_EQ(CountOf(prims, GL_POLYGON_TOKEN), 800) << "400 quads, two triangles each";
    EXPECT_EQ(frame.m_motion.fGridAngle, 0.0f) << "drawing leaves the motion as it is";
    std::vector<std::vector<scenetest::FeedbackVertex>> cells = GridCells(prims);
    ASSERT_EQ(cells.size(), 400u);
    // Unrotated: cell (a, d) covers x 3a..3a+2 and y 3d..3d+2 at z -5, corners red, green,
    // blue, white; a runs in the outer loop.
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const float offsets[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    int cell = 0;
    for (int a = -10; a < 10; ++a) {
        for (int d = -10; d < 10; ++d, ++cell) {
            ASSERT_EQ(cells[cell].size(), 4u);
            for (int k = 0; k < 4; ++k) {
                scenetest::FeedbackVertex v =
                    CornerOfColour(cells[cell], colours[k][0], colours[k][1], colours[k][2]);
                EXPECT_NEAR(v.x, 3 * a + offsets[k][0], 1e-3) << a << "," << d;
                EXPECT_NEAR(v.y, 3 * d + offsets[k][1], 1e-3) << a << "," << d;
                EXPECT_NEAR(v.z, -5, 1e-3);
            }
        }
    }
    // The next frame turns every quad by 0.05 degrees about its cell's point (2a, 2d), not about
    // its centre: the cell (0, 0) keeps its red corner, the others circle.
    frame.AdvanceMotion();
    EXPECT_EQ(frame.m_motion.fGridAngle, 0.05f);
    prims = Feedback([&] { frame.DrawQuadGrid(); });
    cells = GridCells(prims);
    ASSERT_EQ(cells.size(), 400u);
    const double th = 0.05 * 3.141592653589793 / 180.0;
    const int probes[][2] = {{0, 0}, {9, 9}, {-10, 5}};
    for (const auto& pr : probes) {
        int a = pr[0], d = pr[1];
        scenetest::FeedbackVertex red = CornerOfColour(cells[(a + 10) * 20 + (d + 10)], 1, 0, 0);
        double ex = 2 * a + a * std::cos(th) - d * std::sin(th);
        double ey = 2 * d + a * std::sin(th) + d * std::cos(th);
        EXPECT_NEAR(red.x, ex, 2e-3) << a << "," << d;
        EXPECT_NEAR(red.y, ey, 2e-3) << a << "," << d;
    }
    EXPECT_EQ(frame.m_motion.fGridAngle, 0.05f);
    frame.m_motion.fGridAngle = fSaved;
}

TEST_F(FrameGLTest, PreCreateWindowCentresTheFixedSizeOnTheScreen) {
    CREATESTRUCT cs = {};
    cs.style = WS_VISIBLE | WS_POPUP;
    cs.dwExStyle = 0x8;
    ASSERT_TRUE(frame.PreCreateWindow(cs));
    EXPECT_EQ(cs.cx, 1024);
    EXPECT_EQ(cs.cy, 768);
    EXPECT_EQ(static_cast<DWORD>(cs.style), static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(cs.dwExStyle, static_cast<DWORD>(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
    ASSERT_NE(cs.lpszClass, nullptr);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(cs.x, sw / 2 - 512);
    EXPECT_EQ(cs.y, sh / 2 - 384);
    if (sw == 1280 && sh == 1024) {
        EXPECT_EQ(cs.x, 128);
        EXPECT_EQ(cs.y, 128);
    }
}

}  // namespace
