// Window creation and destruction under X: position and size, hints, the creation messages,
// failed creations, frames deleting themselves, the quit message of the main window, titles.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "window_test_helpers.h"

namespace wintest {
namespace {

using WindowCreate = WindowTest;

// An application object for the tests that need m_pMainWnd and the exit code.
class TestApp : public CWinApp {};

// A new logging frame, created; null when creation failed.
LoggingFrame* NewFrame(const char* title = "MFC OpenGL") {
    LoggingFrame* frame = new LoggingFrame();
    if (!frame->Create(nullptr, title)) return nullptr;
    return frame;
}

TEST_F(WindowCreate, HiddenCentredWindowWithHintsThenCreateAndSizeMessages) {
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280) << "the tests expect a 1280x1024 screen";
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    LoggingFrame::s_hwndSetInCreate = false;
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    ASSERT_TRUE(IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandle(hWnd), frame);
    EXPECT_TRUE(LoggingFrame::s_hwndSetInCreate);

    // WM_CREATE first, then WM_SIZE with SIZE_RESTORED and the client size.
    EXPECT_EQ(Sequence({WM_CREATE, WM_SIZE}), (std::vector<UINT>{WM_CREATE, WM_SIZE}));
    std::vector<Logged> sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, 0u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 1024);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 768);
    RECT client{};
    ASSERT_TRUE(GetClientRect(hWnd, &client));
    EXPECT_EQ(client.right - client.left, 1024);
    EXPECT_EQ(client.bottom - client.top, 768);

    // Seen from another client: at (128, 128), 1024x768, not mapped.
    XSync(PlatformDisplay(), False);
    Window xwin = XWin(hWnd);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(Other(), xwin, &attrs));
    EXPECT_EQ(attrs.x, 128);
    EXPECT_EQ(attrs.y, 128);
    EXPECT_EQ(attrs.width, 1024);
    EXPECT_EQ(attrs.height, 768);
    EXPECT_EQ(attrs.map_state, IsUnmapped);
    const long wanted = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                        FocusChangeMask | StructureNotifyMask | ExposureMask;
    EXPECT_EQ(attrs.all_event_masks & wanted, wanted);

    // The position is the program's choice, and the close box sends WM_DELETE_WINDOW.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(Other(), xwin, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PPosition);
    EXPECT_TRUE(hints.flags & USPosition);
    EXPECT_TRUE(hints.flags & PSize);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(Other(), xwin, &protocols, &count));
    std::vector<Atom> list(protocols, protocols + count);
    XFree(protocols);
    EXPECT_EQ(list, (std::vector<Atom>{XInternAtom(Other(), "WM_DELETE_WINDOW", False)}));

    EXPECT_TRUE(frame->DestroyWindow());
    EXPECT_FALSE(XWindowExists(xwin));
}

struct FailCase {
    const char* what;
    CreateMode mode;
};

// OnCreateClient failing, with the window still there or already destroyed by the handler (which
// deletes the frame inside WM_CREATE): Create fails, nothing leaks, nothing is touched twice.
TEST_F(WindowCreate, FailedCreateClientFailsCreateAndDeletesTheFrame) {
    const FailCase cases[] = {{"returns FALSE", CreateMode::Fail},
                              {"destroys the window, then returns FALSE", CreateMode::DestroyThenFail}};
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        ASSERT_EQ(LoggingFrame::s_alive, 0);
        LoggingFrame* frame = new LoggingFrame();
        frame->m_mode = c.mode;
        EXPECT_FALSE(frame->Create(nullptr, "MFC OpenGL"));
        EXPECT_EQ(LoggingFrame::s_alive, 0) << "the frame is deleted with its window";
        ASSERT_FALSE(Log().empty());
        HWND hWnd = Log().front().hwnd;
        EXPECT_FALSE(IsWindow(hWnd));
        EXPECT_FALSE(XWindowExists(XWin(hWnd)));
        EXPECT_EQ(Sequence({WM_CREATE, WM_SIZE, WM_DESTROY, WM_NCDESTROY}),
                  (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    }
}

// DestroyWindow: WM_DESTROY, WM_NCDESTROY, then the frame deletes itself; its destructor runs
// with m_hWnd cleared and may call ::DestroyWindow(NULL) harmlessly. The stale handle stays safe.
TEST_F(WindowCreate, DestroyDeletesFrameAfterItsLastMessageAndLeavesAStaleHandle) {
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    Window xwin = XWin(hWnd);
    Log().clear();
    LoggingFrame::s_hwndNullInDestructor = false;
    LoggingFrame::s_destroyNullResult = true;
    EXPECT_TRUE(frame->DestroyWindow());
    EXPECT_EQ(LoggingFrame::s_alive, 0);
    EXPECT_TRUE(LoggingFrame::s_hwndNullInDestructor);
    EXPECT_FALSE(LoggingFrame::s_destroyNullResult);
    EXPECT_EQ(Sequence({WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(XWindowExists(xwin));

    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(::DestroyWindow(hWnd));
    EXPECT_FALSE(::DestroyWindow(nullptr));
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
    EXPECT_FALSE(PostMessage(hWnd, kUser1, 0, 0));
    Log().clear();
    EXPECT_EQ(SendMessage(hWnd, kUser1, 0, 0), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(InvalidateRect(hWnd, nullptr, TRUE));
}

// Only the main window's destruction posts the quit message (code 0) and clears m_pMainWnd.
TEST_F(WindowCreate, DestroyingTheMainWindowPostsQuitZeroOthersPostNothing) {
    TestApp app;
    ASSERT_EQ(AfxGetApp(), &app);
    LoggingFrame* mainFrame = NewFrame();
    LoggingFrame* other = NewFrame("other");
    ASSERT_NE(mainFrame, nullptr);
    ASSERT_NE(other, nullptr);
    app.m_pMainWnd = mainFrame;

    MSG msg{};
    other->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, mainFrame);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));

    AfxPostQuitMessage(5);  // a code that differs from the one the destruction posts
    EXPECT_FALSE(app.PumpMessage());
    EXPECT_EQ(app.ExitInstance(), 5);

    mainFrame->DestroyWindow();
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(app.PumpMessage());
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(LoggingFrame::s_alive, 0);
}

// The entry's exit codes: a failed start-up is never 0; a run ends with the quit message's code.
TEST_F(WindowCreate, EntryExitCodes) {
    struct EntryApp : CWinApp {
        BOOL m_init = TRUE;
        int m_quitInInit = -1;  // quit code posted during InitInstance, -1 for none
        int m_exitOverride = -1;
        BOOL InitInstance() override {
            if (m_quitInInit >= 0) AfxPostQuitMessage(m_quitInInit);
            return m_init;
        }
        int ExitInstance() override {
            return m_exitOverride >= 0 ? m_exitOverride : CWinApp::ExitInstance();
        }
    };
    struct Case {
        const char* what;
        BOOL init;
        int quitInInit;
        int exitOverride;
        int code;
    };
    const Case cases[] = {
        {"start-up fails", FALSE, -1, -1, 1},
        {"start-up fails, ExitInstance gives 4", FALSE, -1, 4, 4},
        {"no main window: quits with 0 at once", TRUE, -1, -1, 0},
        {"quit code posted before the run", TRUE, 7, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DropQuit();
        {
            // Start from a process that has taken no quit code yet (an earlier one said 0).
            TestApp reset;
            AfxPostQuitMessage(0);
            EXPECT_FALSE(reset.PumpMessage());
        }
        EntryApp app;
        app.m_init = c.init;
        app.m_quitInInit = c.quitInInit;
        app.m_exitOverride = c.exitOverride;
        EXPECT_EQ(AfxWinMain(0, nullptr), c.code);
        DropQuit();
    }
}

// Titles are code page 936 in the program and UTF-8 for X: _NET_WM_NAME is UTF8_STRING, WM_NAME
// is STRING for plain ASCII and UTF8_STRING otherwise; the window keeps the original bytes.
TEST_F(WindowCreate, TitlesAreWrittenAsUtf8AndKeptAsCodePage936) {
    // "选择采样参数" in code page 936
    const char kChinese[] = "\xd1\xa1\xd4\xf1\xb2\xc9\xd1\xf9\xb2\xce\xca\xfd";
    const char kChineseUtf8[] = "选择采样参数";
    LoggingFrame* frame = NewFrame(kChinese);
    ASSERT_NE(frame, nullptr);
    Window xwin = XWin(frame->m_hWnd);
    Display* dpy = Other();
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type = None;
    EXPECT_EQ(ReadProperty(xwin, "_NET_WM_NAME", &type), kChineseUtf8);
    EXPECT_EQ(type, utf8);
    EXPECT_EQ(ReadProperty(xwin, "WM_NAME", &type), kChineseUtf8);
    EXPECT_EQ(type, utf8);
    CString text;
    frame->GetWindowText(text);
    EXPECT_STREQ(text, kChinese);

    // "MFC OpenGL 渲染" set later through SetWindowText, then a plain ASCII title.
    const char kMixed[] = "MFC OpenGL \xe4\xd6\xc8\xbe";
    frame->SetWindowText(kMixed);
    EXPECT_EQ(ReadProperty(xwin, "_NET_WM_NAME"), "MFC OpenGL 渲染");
    frame->SetWindowText("Eye: 0.0 5.0 25.0");
    EXPECT_EQ(ReadProperty(xwin, "_NET_WM_NAME"), "Eye: 0.0 5.0 25.0");
    EXPECT_EQ(ReadProperty(xwin, "WM_NAME", &type), "Eye: 0.0 5.0 25.0");
    EXPECT_EQ(type, XA_STRING);
    EXPECT_TRUE(SetWindowTextA(frame->m_hWnd, "again"));
    EXPECT_EQ(ReadProperty(xwin, "_NET_WM_NAME"), "again");

    HWND hWnd = frame->m_hWnd;
    frame->DestroyWindow();
    EXPECT_FALSE(SetWindowTextA(hWnd, "gone"));
}

}  // namespace
}  // namespace wintest
