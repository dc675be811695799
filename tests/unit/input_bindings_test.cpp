// Keyboard and mouse bindings of the frame, driven through its message map as the window would
// receive them (a frame object without a window: the handlers only change state).
#include <gtest/gtest.h>

#include <cmath>

#include "frame/MainFrame.h"

namespace {

// Kept as a float because the light tests compare with EXPECT_EQ: expected values come from the
// same single-precision addition the frame must perform, and a double 0.05 could round to a
// different last bit.
const float kStep = 0.05f;

// A frame set up as the model scene's SetupGLState leaves it, without GL or a window.
struct InputFixture : ::testing::Test {
    // googletest builds a new fixture for each test, so drag state, target mode and spin start
    // afresh every time. The thread's message queue is not part of the frame and carries over
    // between tests.
    CMainFrame frame;
    void SetUp() override {
        frame.m_fLightPos[0] = 0.5f;
        frame.m_fLightPos[1] = 5.0f;
        frame.m_fLightPos[2] = 23.0f;
        frame.m_fLightPos[3] = 0.0f;
        frame.m_camera.SetView(0.0f, 5.0f, 25.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return frame.WindowProc(message, wParam, lParam);
    }
    // The lParam of 1 is a repeat count of one, so one call stands for one key press.
    void Key(UINT vk) { Send(WM_KEYDOWN, vk, 1); }
    // MAKELPARAM keeps the low 16 bits of each coordinate, so -30 travels as 0xFFE2 and the
    // handler has to sign-extend it.
    void Mouse(UINT message, int x, int y) { Send(message, 0, MAKELPARAM(x, y)); }
    // The signed delta goes in the high word of wParam; the low word, which holds the key and
    // button flags, stays 0.
    void Wheel(short delta) { Send(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(100, 100)); }
};

TEST_F(InputFixture, EveryLightKeyMovesOneAxisByOneStep) {
    struct Case {
        UINT vk;
        int axis;
        float sign;
    } cases[] = {{VK_PRIOR, 1, +1}, {VK_NEXT, 1, -1}, {VK_LEFT, 0, -1},
                 {VK_UP, 2, -1},    {VK_RIGHT, 0, +1}, {VK_DOWN, 2, +1}};
    for (const Case& c : cases) {
        // Read again for each key, because the cases run on one frame and their steps add up.
        float before[4] = {frame.m_fLightPos[0], frame.m_fLightPos[1], frame.m_fLightPos[2],
                           frame.m_fLightPos[3]};
        Key(c.vk);
        for (int axis = 0; axis < 4; ++axis) {
            float expected = before[axis];
            // For VK_PRIOR y goes from 5.0 to 5.0 + 0.05 while x, z and the fourth component must
            // keep their exact values.
            if (axis == c.axis) expected = c.sign > 0 ? before[axis] + kStep : before[axis] - kStep;
            EXPECT_EQ(frame.m_fLightPos[axis], expected) << "key " << c.vk << " axis " << axis;
        }
    }
}

TEST_F(InputFixture, RepeatedKeyDownsEachApplyAStepInSinglePrecision) {
    float fExpected = frame.m_fLightPos[0];
    for (int i = 0; i < 25; ++i) {
        Key(VK_RIGHT);
        // Adding step by step repeats the frame's rounding; one addition of 25 * 0.05 could end in
        // other bits. The looser check below bounds the accumulated drift around 1.75.
        fExpected = fExpected + kStep;
    }
    EXPECT_EQ(frame.m_fLightPos[0], fExpected);
    EXPECT_NEAR(frame.m_fLightPos[0], 0.5f + 25 * 0.05f, 1e-5);
}

TEST_F(InputFixture, UnboundKeysChangeNothing) {
    // VK_END and VK_HOME have key codes between VK_NEXT and VK_LEFT, so a handler that tested a
    // range of codes would be caught here.
    const UINT keys[] = {VK_END, VK_HOME, 'A', VK_RETURN, VK_TAB, VK_SHIFT, 0x70 /* F1 */};
    for (UINT vk : keys) Key(vk);
    EXPECT_EQ(frame.m_fLightPos[0], 0.5f);
    EXPECT_EQ(frame.m_fLightPos[1], 5.0f);
    EXPECT_EQ(frame.m_fLightPos[2], 23.0f);
    EXPECT_EQ(frame.m_nLightTargetMode, 0u);
    EXPECT_TRUE(frame.m_bAnimate);
    EXPECT_EQ(frame.m_camera.m_eye.z, 25.0);
    MSG msg;
    // The filter looks at WM_CLOSE alone. It relies on the Escape test taking its own message off
    // the queue.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(InputFixture, SpaceCyclesTheLightTargetMode) {
    const unsigned int expected[] = {1, 2, 0, 1, 2, 0};
    for (unsigned int mode : expected) {
        Key(VK_SPACE);
        EXPECT_EQ(frame.m_nLightTargetMode, mode);
    }
    // A mode outside the cycle comes back to 0 on the next press.
    frame.m_nLightTargetMode = 7;
    // 7 must give 0, which a plain (mode + 1) % 3 would not: it gives 2.
    Key(VK_SPACE);
    EXPECT_EQ(frame.m_nLightTargetMode, 0u);
}

TEST_F(InputFixture, EscapePostsACloseRequestToTheFrame) {
    Key(VK_ESCAPE);
    MSG msg;
    // An assertion, since msg is filled only when a message was found. PM_REMOVE also clears the
    // queue for the tests that follow.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_EQ(msg.hwnd, frame.m_hWnd);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
}

TEST_F(InputFixture, LeftDragTurnsTheCameraByTheMouseMovement) {
    const double K = 0.008726646111111111;
    // This is 0.16f widened to double. Writing 0.16 would shift the expected angle by about 3e-9,
    // far beyond the 1e-15 tolerance.
    const double speed = 0.1599999964237213;
    Mouse(WM_MOUSEMOVE, 100, 100);
    EXPECT_EQ(frame.m_camera.m_dYaw, 0.0) << "moves without a drag do not turn";
    // The press records the starting point, so the move to x = 200 counts as 100 pixels.
    Mouse(WM_LBUTTONDOWN, 100, 100);
    EXPECT_TRUE(frame.m_bDragging);
    Mouse(WM_MOUSEMOVE, 200, 100);
    EXPECT_NEAR(frame.m_camera.m_dYaw, 100 * speed * K, 1e-15);
    EXPECT_EQ(frame.m_nLastX, 200);
    // Each move turns by the distance from the previous one.
    double dPitch = frame.m_camera.m_dPitch;
    // Only y changes, by +50: pitch falls by 50 steps and yaw stays, which holds only if the
    // previous move stored x = 200.
    Mouse(WM_MOUSEMOVE, 200, 150);
    EXPECT_NEAR(frame.m_camera.m_dYaw, 100 * speed * K, 1e-15);
    EXPECT_NEAR(frame.m_camera.m_dPitch, dPitch - 50 * speed * K, 1e-15);
    Mouse(WM_LBUTTONUP, 200, 150);
    EXPECT_FALSE(frame.m_bDragging);
    Mouse(WM_MOUSEMOVE, 400, 400);
    EXPECT_NEAR(frame.m_camera.m_dYaw, 100 * speed * K, 1e-15);
}

TEST_F(InputFixture, DragGoesOnFromTheLastPositionWhenTheReleaseWasMissed) {
    const double K = 0.008726646111111111;
    const double speed = 0.1599999964237213;
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_MOUSEMOVE, 20, 10);
    // Released outside the window: no button-up arrives; the next move over the window turns by
    // the whole distance from the last recorded position, negative coordinates included.
    Mouse(WM_MOUSEMOVE, -30, 10);
    EXPECT_TRUE(frame.m_bDragging);
    // The two moves give +10 and -50, together -40. Reading -30 as an unsigned word would give
    // 65506 instead.
    EXPECT_NEAR(frame.m_camera.m_dYaw, -40 * speed * K, 1e-15);
    EXPECT_EQ(frame.m_nLastX, -30);
}

TEST_F(InputFixture, DoubleClicksNeitherDragNorToggle) {
    // Windows sends the double-click message in place of the second button-down, so the second
    // press of a fast pair neither starts a drag nor toggles the spin.
    Send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
    EXPECT_FALSE(frame.m_bDragging);
    Send(WM_RBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
    EXPECT_TRUE(frame.m_bAnimate);
}

TEST_F(InputFixture, RightButtonTogglesTheSpin) {
    Mouse(WM_RBUTTONDOWN, 5, 5);
    EXPECT_FALSE(frame.m_bAnimate);
    // The toggle belongs to the press alone; if the release toggled too, a full click would cancel
    // itself.
    Send(WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(frame.m_bAnimate);
    Mouse(WM_RBUTTONDOWN, 5, 5);
    EXPECT_TRUE(frame.m_bAnimate);
}

TEST_F(InputFixture, WheelMovesOneStepPerMessageBySign) {
    // The double value of 0.3f, needed because a plain 0.3 differs by about 1e-8 and the tolerance
    // is 1e-12.
    const double step = 0.30000001192092896;
    const CameraVector dir = frame.m_camera.m_dir;
    struct Case {
        short delta;
        // Only the sign counts: 240 is still one step, and 0 falls on the backward side together
        // with the negative deltas.
        int steps;
    } cases[] = {{120, 1}, {-120, -1}, {240, 1}, {0, -1}, {-1, -1}, {1, 1}};
    for (const Case& c : cases) {
        CameraVector eye = frame.m_camera.m_eye;
        Wheel(c.delta);
        EXPECT_NEAR(frame.m_camera.m_eye.y - eye.y, dir.y * step * c.steps, 1e-12) << c.delta;
        EXPECT_NEAR(frame.m_camera.m_eye.z - eye.z, dir.z * step * c.steps, 1e-12) << c.delta;
    }
}

}  // namespace
