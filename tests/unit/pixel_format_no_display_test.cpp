// Without an X display the GL calls fail cleanly: no offscreen context, no formats, no entry points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "platform/offscreen_gl.h"
#include "platform/pixel_format.h"
#include "platform/wingl.h"

namespace {

// Runs in a fresh process with DISPLAY unset; the exit code has one bit per failed expectation.
int CheckWithoutDisplay() {
    unsetenv("DISPLAY");
    int failures = 0;
    if (CreateOffscreenGLContext()) failures |= 1;
    if (wglGetCurrentContext() != nullptr) failures |= 2;
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 16;
    if (ChoosePixelFormat(GetDC(nullptr), &pfd) != 0) failures |= 4;
    const int attribs[] = {WGL_SAMPLES_ARB, 4, 0, 0};
    int formats[20];
    UINT count = 99;
    if (!wglChoosePixelFormatARB(GetDC(nullptr), attribs, nullptr, 20, formats, &count) ||
        count != 0)
        failures |= 8;
    if (wglGetProcAddress("wglChoosePixelFormatARB") != nullptr) failures |= 16;
    if (!wglMakeCurrent(nullptr, nullptr)) failures |= 32;
    DestroyOffscreenGLContext();
    return failures;
}

TEST(GLWithoutDisplay, EveryCallFailsCleanly) {
    // A fresh process, so that no display opened by another test is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(CheckWithoutDisplay()), testing::ExitedWithCode(0), "");
}

}  // namespace
