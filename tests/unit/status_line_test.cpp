// The title status line's exact bytes, the frame-rate counting rule on a made-up millisecond
// clock (the wrap included), and the program's code page 936 texts.
#include <gtest/gtest.h>

#include <string>

#include "frame/MainFrame.h"
#include "multisample/SampleDlg.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "view/StatusLine.h"

namespace {

DWORD g_dwNow = 0;
DWORD MadeUpMilliseconds() { return g_dwNow; }

// Swaps the counter's clock for the made-up one during a test.
struct FpsFixture : ::testing::Test {
    CMainFrame frame;
    void SetUp() override { g_pfnFpsClock = MadeUpMilliseconds; }
    void TearDown() override { g_pfnFpsClock = timeGetTime; }
    // A frame whose clock reads ms.
    void FrameAt(DWORD ms) {
        g_dwNow = ms;
        frame.UpdateFps();
    }
};

TEST_F(FpsFixture, SteadyRateShowsOneLessThanFramesPerInterval) {
    // 120 frames per second with exact timing, from an uptime of 5 s.
    for (int i = 0; i < 120; ++i) {
        FrameAt(5000u + static_cast<DWORD>(i * 1000 / 120));
        EXPECT_EQ(frame.m_nFps, 0) << "the first second shows FPS:0, frame " << i;
    }
    EXPECT_EQ(frame.m_nFrameCount, 119);
    FrameAt(6000u);
    EXPECT_EQ(frame.m_nFps, 119);
    EXPECT_EQ(frame.m_nFrameCount, 0) << "the closing frame is counted in neither interval";
    // The stored start is a float, so the next interval closes at the first frame past it.
    for (int i = 1; i < 120; ++i) FrameAt(6000u + static_cast<DWORD>(i * 1000 / 120));
    EXPECT_EQ(frame.m_nFps, 119);
    FrameAt(7005u);
    EXPECT_EQ(frame.m_nFps, 119);
}

TEST_F(FpsFixture, PauseOfASecondPublishesTheFramesBeforeIt) {
    FrameAt(2000u);
    for (int i = 1; i <= 30; ++i) FrameAt(2000u + static_cast<DWORD>(i * 10));
    EXPECT_EQ(frame.m_nFps, 0);
    FrameAt(9000u);
    EXPECT_EQ(frame.m_nFps, 30);
    EXPECT_FLOAT_EQ(frame.m_fLastFpsTime, 9.0f);
}

TEST_F(FpsFixture, IntervalClosesNormallyAcrossTheMillisecondWrap) {
    // Last close 500 ms before the 32-bit timer wraps (a reading whose float start is exact to
    // well under a millisecond), then a frame every 10 ms through the wrap.
    const DWORD dwStart = 0u - 500u;
    FrameAt(dwStart);
    ASSERT_NEAR(static_cast<double>(frame.m_fLastFpsTime), dwStart * static_cast<double>(0.001f), 1e-6);
    for (DWORD k = 10; k < 1000; k += 10) {
        FrameAt(dwStart + k);
        ASSERT_EQ(frame.m_nFps, 0) << "the wrap at +500 ms must not close the interval early, +" << k;
    }
    EXPECT_EQ(frame.m_nFrameCount, 99);
    // A second after the start, 500 ms past the wrap, the interval closes as it always does.
    FrameAt(dwStart + 1000u);
    EXPECT_EQ(frame.m_nFps, 99);
    EXPECT_EQ(frame.m_nFrameCount, 0);
    // Counting goes on normally after the wrap.
    for (DWORD k = 1020; k < 2000; k += 20) FrameAt(dwStart + k);
    EXPECT_EQ(frame.m_nFps, 99);
    FrameAt(dwStart + 2000u);
    EXPECT_EQ(frame.m_nFps, 49);
}

TEST_F(FpsFixture, ReadingJustBelowACoarseStartIsCounted) {
    // At ten days of uptime the stored float start is coarse and may lie above the reading.
    const DWORD dwStart = 864000123u;
    FrameAt(dwStart);
    ASSERT_GT(static_cast<double>(frame.m_fLastFpsTime), dwStart * static_cast<double>(0.001f));
    FrameAt(dwStart + 5u);
    EXPECT_EQ(frame.m_nFrameCount, 1);
    EXPECT_EQ(frame.m_nFps, 0);
}

// A camera with the model scene's eye and a look-at point just off the origin.
CCamera ModelSceneCamera() {
    CCamera camera;
    camera.SetView(0.0f, 5.0f, 25.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    camera.m_lookAt = {-1e-16, 3e-16, 0.0};
    return camera;
}

TEST(StatusTitle, FormatsEyeLookAtModeAndRateExactly) {
    struct Case {
        unsigned int mode;
        int fps;
        const char* utf8;
    } cases[] = {
        {0, 0,
         "Talvex - 3D图形学 Eye:x:0.000, y:5.000, z:25.000, Lookat:-0.000, 0.000, 0.000  "
         "光源目标绑定:原点   FPS:0"},
        {1, 119,
         "Talvex - 3D图形学 Eye:x:0.000, y:5.000, z:25.000, Lookat:-0.000, 0.000, 0.000  "
         "光源目标绑定:原点   FPS:119"},
        {2, 7,
         "Talvex - 3D图形学 Eye:x:0.000, y:5.000, z:25.000, Lookat:-0.000, 0.000, 0.000  "
         "光源目标绑定:相机焦点   FPS:7"},
    };
    CCamera camera = ModelSceneCamera();
    for (const Case& c : cases) {
        CString title = FormatStatusTitle(camera, c.mode, c.fps);
        EXPECT_EQ(CodePageToUtf8(title), c.utf8) << c.mode;
    }
    // Three decimals, rounded.
    camera.m_eye = {1.23456, -12.3456, 100.0006};
    camera.m_lookAt = {0.0004, -0.0006, 2.5};
    EXPECT_EQ(CodePageToUtf8(FormatStatusTitle(camera, 0, 42)),
              "Talvex - 3D图形学 Eye:x:1.235, y:-12.346, z:100.001, Lookat:0.000, -0.001, 2.500  "
              "光源目标绑定:原点   FPS:42");
    // A framed model: the same line, then the word fit.
    EXPECT_EQ(CodePageToUtf8(FormatStatusTitle(camera, 2, 42, true)),
              "Talvex - 3D图形学 Eye:x:1.235, y:-12.346, z:100.001, Lookat:0.000, -0.001, 2.500  "
              "光源目标绑定:相机焦点   FPS:42  fit");
}

TEST(StatusTitle, ProgramTextsAreTheirCodePage936Forms) {
    struct Case {
        const char* gbk;
        const char* utf8;
    } cases[] = {
        {kSceneQuestionText, "渲染一堆三角形(YES)  渲染几个一般几何模型(NO)"},
        {kSceneQuestionCaption, "RederTest Selection"},
        {LightTargetModeText(0), "原点"},
        {LightTargetModeText(1), "原点"},
        {LightTargetModeText(2), "相机焦点"},
        {STATUS_TITLE_FORMAT,
         "Talvex - 3D图形学 Eye:x:%.3f, y:%.3f, z:%.3f, Lookat:%.3f, %.3f, %.3f  "
         "光源目标绑定:%s   FPS:%d"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageToUtf8(c.gbk), c.utf8);
    CSampleDlg dlg(nullptr);
    EXPECT_EQ(CodePageToUtf8(dlg.m_strPrompt), "选择采样参数");
}

}  // namespace
