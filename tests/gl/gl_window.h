// A window of the viewer's kind with a GL context, for the GL tests that draw into real windows:
// its pixel format set with the frame's own descriptor, its context made current, and the
// release in the viewer's order.
#pragma once

#include "frame/MainFrame.h"
#include "platform/afxwin.h"
#include "platform/platform_internal.h"
#include "platform/wingl.h"

namespace gltest {

struct GLWindow {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HGLRC rc = nullptr;
};

// Dispatches every message there is now; quit messages (frames of the tests post them when
// destroyed) are dropped.
inline void DispatchAvailable() {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        if (msg.hwnd) PlatformDispatch(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

// Gives the window hwnd the format (0: ChoosePixelFormat's for the frame's descriptor) and a
// current context; what failed is left empty in the result.
inline GLWindow AttachContext(HWND hwnd, int format) {
    GLWindow w;
    w.hwnd = hwnd;
    if (!hwnd) return w;
    w.dc = GetDC(hwnd);
    PIXELFORMATDESCRIPTOR pfd = FrameDescriptor(32);
    if (format == 0 && w.dc) format = ChoosePixelFormat(w.dc, &pfd);
    if (!w.dc || !SetPixelFormat(w.dc, format, &pfd)) return w;
    w.rc = wglCreateContext(w.dc);
    if (w.rc && !wglMakeCurrent(w.dc, w.rc)) {
        wglDeleteContext(w.rc);
        w.rc = nullptr;
    }
    return w;
}

// Releases as the viewer does: context, DC, then the window.
inline void CloseGLWindow(GLWindow& w) {
    if (w.rc) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(w.rc);
    }
    if (w.dc) ReleaseDC(w.hwnd, w.dc);
    if (w.hwnd && IsWindow(w.hwnd)) DestroyWindow(w.hwnd);
    DispatchAvailable();
    w = GLWindow{};
}

}  // namespace gltest
