// Helpers of the window tests: a frame that logs its messages, a second X connection that looks
// at the windows as another client would, and a pump that runs the queue until a condition holds.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "frame/MainFrame.h"
#include "platform/platform_internal.h"
#include "platform/wingl.h"

namespace wintest {

// A message as a window received it.
struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline std::vector<Logged>& Log() {
    static std::vector<Logged> log;
    return log;
}

// The logged messages of one kind, in order.
inline std::vector<Logged> Only(UINT message) {
    std::vector<Logged> out;
    for (const Logged& l : Log()) {
        if (l.message == message) out.push_back(l);
    }
    return out;
}

// The logged message numbers, in order, keeping only those in the list.
inline std::vector<UINT> Sequence(const std::vector<UINT>& keep) {
    std::vector<UINT> out;
    for (const Logged& l : Log()) {
        for (UINT k : keep) {
            if (l.message == k) out.push_back(l.message);
        }
    }
    return out;
}

const UINT kUser1 = 0x8001;  // private messages of the tests
const UINT kUser2 = 0x8002;
const UINT kUser3 = 0x8003;

// How a test frame's OnCreateClient ends.
enum class CreateMode { Succeed, Fail, DestroyThenFail, WithSurface };

// A frame like the viewer's: 1024x768 centred, CS_DBLCLKS class; logs every message it maps.
class LoggingFrame : public CFrameWnd {
public:
    static int s_alive;                 // frames constructed and not yet deleted
    static bool s_hwndNullInDestructor;  // the destructor saw m_hWnd already cleared
    static bool s_hwndSetInCreate;       // WM_CREATE saw m_hWnd already set
    static bool s_destroyNullResult;     // ::DestroyWindow(NULL) from the destructor

    CreateMode m_mode = CreateMode::Succeed;
    UINT m_classStyle = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;

    LoggingFrame() { ++s_alive; }
    ~LoggingFrame() override {
        --s_alive;
        s_hwndNullInDestructor = m_hWnd == nullptr;
        s_destroyNullResult = ::DestroyWindow(m_hWnd) != FALSE;
    }

    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
        cs.cx = 1024;
        cs.cy = 768;
        cs.dwExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        cs.style = WS_OVERLAPPEDWINDOW;
        cs.y = GetSystemMetrics(SM_CYSCREEN) / 2 - cs.cy / 2;
        cs.x = GetSystemMetrics(SM_CXSCREEN) / 2 - cs.cx / 2;
        cs.lpszClass = AfxRegisterWndClass(m_classStyle, LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
        return TRUE;
    }

    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override {
        if (!CFrameWnd::OnCreateClient(lpcs, pContext)) return FALSE;
        switch (m_mode) {
            case CreateMode::Succeed:
                return TRUE;
            case CreateMode::Fail:
                return FALSE;
            case CreateMode::DestroyThenFail:
                // As the viewer's failure path does: the window goes, and this object with it.
                ::DestroyWindow(m_hWnd);
                return FALSE;
            case CreateMode::WithSurface: {
                // As the viewer's frame does: a pixel format, and with it the GL surface child.
                HDC dc = GetDC(m_hWnd);
                PIXELFORMATDESCRIPTOR pfd = FrameDescriptor(32);
                int format = dc ? ChoosePixelFormat(dc, &pfd) : 0;
                return format != 0 && SetPixelFormat(dc, format, &pfd);
            }
        }
        return FALSE;
    }

    void Note(UINT message, WPARAM wParam, LPARAM lParam) {
        Log().push_back(Logged{m_hWnd, message, wParam, lParam});
    }

    int OnCreate(LPCREATESTRUCT lpcs) {
        Note(WM_CREATE, 0, 0);
        s_hwndSetInCreate = m_hWnd != nullptr;
        return CFrameWnd::OnCreate(lpcs);
    }
    void OnPaint() {
        Note(WM_PAINT, 0, 0);
        CPaintDC dc(this);
    }
    void OnClose() {
        Note(WM_CLOSE, 0, 0);
        Default();
    }

    DECLARE_MESSAGE_MAP()
};

#define WINTEST_LOG(msg) AFX_ENTRY(msg, pThis->Note(msg, wParam, lParam); return pThis->Default();)

inline int LoggingFrame::s_alive = 0;
inline bool LoggingFrame::s_hwndNullInDestructor = false;
inline bool LoggingFrame::s_hwndSetInCreate = false;
inline bool LoggingFrame::s_destroyNullResult = true;

// A second connection to the same server, for looking at the windows from outside.
inline Display* Other() {
    static Display* dpy = XOpenDisplay(nullptr);
    return dpy;
}

// The X window of a handle.
inline Window XWin(HWND hWnd) { return hWnd ? hWnd->xwin : 0; }

// The screen position of a window's client area (0, 0): (128, 128) for a centred frame without a
// window manager; inside the decorations when one runs.
inline POINT ClientOrigin(HWND hWnd) {
    XSync(PlatformDisplay(), False);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(Other(), hWnd->xwin, DefaultRootWindow(Other()), 0, 0, &x, &y, &child);
    return POINT{x, y};
}

// TRUE when the X window still exists on the server.
inline bool XWindowExists(Window xwin) {
    if (!xwin) return false;
    XWindowAttributes attrs{};
    BeginErrorTrap();  // syncs the program's connection first
    Status ok = XGetWindowAttributes(Other(), xwin, &attrs);
    int error = EndErrorTrap();
    return ok && error == 0;
}

// Takes and dispatches every message that can be taken now.
inline void DispatchAvailable() {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Put it back for the test to see; stop here.
            PostMessage(nullptr, WM_QUIT, msg.wParam, msg.lParam);
            return;
        }
        if (msg.hwnd) PlatformDispatch(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

// Runs the queue until the condition holds or two seconds have passed; returns the condition.
inline bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (Other()) XSync(Other(), False);
        DispatchAvailable();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(2000);
    }
}

// Lets what is under way arrive and handles it, then clears the log.
inline void Settle() {
    PumpUntil([] { return false; }, 100);
    Log().clear();
}

// Removes a quit message left in the queue by a test.
inline void DropQuit() {
    MSG msg{};
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// A UTF-8 property of a window as text; empty when it is missing; the type is returned too.
inline std::string ReadProperty(Window xwin, const char* name, Atom* typeOut = nullptr) {
    // NOTE: requests of two clients reach the server in no fixed order; a sync of the program's
    // connection makes sure its property changes are done before this client reads them.
    XSync(PlatformDisplay(), False);
    Display* dpy = Other();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(dpy, xwin, XInternAtom(dpy, name, False), 0, 4096, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
        value.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    if (typeOut) *typeOut = type;
    return value;
}

// Fails the test run when there is no display.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(PlatformDisplay(), nullptr) << "these tests need an X display (DISPLAY)";
        ASSERT_NE(Other(), nullptr);
        Settle();
        DropQuit();
    }
    void TearDown() override {
        Settle();
        DropQuit();
    }
};

}  // namespace wintest
