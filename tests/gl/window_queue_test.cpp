// The message queue under X: posted-message order, peeking without removing, the quit message,
// WM_PAINT only when idle, synthetic keyboard and mouse input, resizing, activation of the set of
// top-level windows, the close box and WaitMessage.
#include <gtest/gtest.h>  // before Xlib, whose macros clash with gtest

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gl/modal_run.h"
#include "window_test_helpers.h"

namespace wintest {
namespace {

using WindowQueue = WindowTest;

class TestApp : public CWinApp {};

LoggingFrame* NewFrame(UINT classStyle = CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       CreateMode mode = CreateMode::Succeed) {
    LoggingFrame* frame = new LoggingFrame();
    frame->m_classStyle = classStyle;
    frame->m_mode = mode;
    if (!frame->Create(nullptr, "MFC OpenGL")) return nullptr;
    return frame;
}

// A window of another client that can take the focus away from the program.
class ForeignWindow {
public:
    ForeignWindow() {
        Display* dpy = Other();
        m_xwin = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
        XMapWindow(dpy, m_xwin);
        XSync(dpy, False);
    }
    ~ForeignWindow() {
        XDestroyWindow(Other(), m_xwin);
        XSync(Other(), False);
    }
    void TakeFocus() {
        XSetInputFocus(Other(), m_xwin, RevertToPointerRoot, CurrentTime);
        XSync(Other(), False);
    }

private:
    Window m_xwin;
};

// Sends a synthetic key press to a window from the other client.
void SendKey(Window xwin, KeySym keysym) {
    Display* dpy = Other();
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = dpy;
    event.xkey.window = xwin;
    event.xkey.root = DefaultRootWindow(dpy);
    event.xkey.keycode = XKeysymToKeycode(dpy, keysym);
    event.xkey.same_screen = True;
    XSendEvent(dpy, xwin, False, KeyPressMask, &event);
    XSync(dpy, False);
}

// Shows the frame and waits until it has the focus.
bool ShowAndWaitForFocus(LoggingFrame* frame) {
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    Window xwin = XWin(frame->m_hWnd);
    return PumpUntil([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(Other(), &focus, &revert);
        return focus == xwin;
    });
}

TEST_F(WindowQueue, PostedMessagesKeepOrderPeekDoesNotRemoveQuitEndsThePump) {
    TestApp app;
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    Settle();

    EXPECT_TRUE(PostMessage(hWnd, kUser1, 1, 10));
    EXPECT_TRUE(frame->PostMessage(kUser2, 2, 20));
    EXPECT_TRUE(PostMessage(hWnd, kUser3, 3, 30));
    MSG msg{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(msg.message, kUser1);
        EXPECT_EQ(msg.hwnd, hWnd);
    }
    // A range filter finds a later message and leaves the earlier ones in place.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, kUser3, kUser3, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_TRUE(Log().empty()) << "peeking dispatches nothing";

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(app.PumpMessage());
    std::vector<Logged> log = Log();
    ASSERT_EQ(log.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].message, kUser1 + i);
        EXPECT_EQ(log[i].wParam, static_cast<WPARAM>(i + 1));
        EXPECT_EQ(log[i].lParam, (i + 1) * 10);
    }
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // The quit message ends the pump; messages posted before it are still dispatched first.
    PostMessage(hWnd, kUser1, 7, 0);
    AfxPostQuitMessage(3);
    EXPECT_TRUE(app.PumpMessage());
    EXPECT_FALSE(app.PumpMessage());
    EXPECT_EQ(app.ExitInstance(), 3);
    frame->DestroyWindow();
}

TEST_F(WindowQueue, PaintComesOnlyWhenNothingElseWaitsAndOnlyOnce) {
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    Settle();

    // Invalidated first, but a posted message and an X key event are taken before the paint.
    EXPECT_TRUE(InvalidateRect(hWnd, nullptr, FALSE));
    PostMessage(hWnd, kUser1, 0, 0);
    SendKey(XWin(hWnd), XK_Escape);
    InvalidateRect(hWnd, nullptr, TRUE);  // twice still means one paint
    DispatchAvailable();
    EXPECT_EQ(Sequence({kUser1, WM_KEYDOWN, WM_PAINT}),
              (std::vector<UINT>{kUser1, WM_KEYDOWN, WM_PAINT}));
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the paint handler validated";

    // Validated before it was taken: no paint at all.
    Log().clear();
    InvalidateRect(hWnd, nullptr, FALSE);
    ValidateRect(hWnd, nullptr);
    DispatchAvailable();
    EXPECT_TRUE(Only(WM_PAINT).empty());

    // UpdateWindow paints at once when a paint is pending, and not otherwise.
    frame->Invalidate();
    frame->UpdateWindow();
    EXPECT_EQ(Only(WM_PAINT).size(), 1u);
    frame->UpdateWindow();
    EXPECT_EQ(Only(WM_PAINT).size(), 1u);

    // A window that never validates still gets its paint only once per invalidation.
    Log().clear();
    InvalidateRect(hWnd, nullptr, FALSE);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    frame->DestroyWindow();
}

struct KeyCase {
    KeySym keysym;
    UINT vk;
};

// Real key presses (XTest) on the focused frame become WM_KEYDOWN with virtual-key codes; a key
// held down repeats as key-downs flagged as repeats, with one key-up at the end.
TEST_F(WindowQueue, KeyPressesBecomeKeyDownsAndHeldKeysRepeat) {
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    Settle();
    Display* dpy = Other();
    const KeyCase cases[] = {{XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE}, {XK_Prior, VK_PRIOR},
                             {XK_Next, VK_NEXT},     {XK_Left, VK_LEFT},   {XK_Up, VK_UP},
                             {XK_Right, VK_RIGHT},   {XK_Down, VK_DOWN},   {XK_End, VK_END},
                             {XK_Home, VK_HOME},     {XK_a, 'A'},          {XK_7, '7'}};
    for (const KeyCase& c : cases) {
        KeyCode code = XKeysymToKeycode(dpy, c.keysym);
        ASSERT_NE(code, 0) << "no key code for keysym " << c.keysym;
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    XSync(dpy, False);
    const size_t n = sizeof cases / sizeof cases[0];
    ASSERT_TRUE(PumpUntil([&] { return Only(WM_KEYUP).size() >= n; }));
    std::vector<Logged> downs = Only(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(downs[i].wParam, static_cast<WPARAM>(cases[i].vk)) << "case " << i;
        EXPECT_EQ(downs[i].lParam & (1 << 30), 0) << "a first press is no repeat";
    }

    // Held until the server's auto-repeat has produced a few more presses, then released.
    Log().clear();
    KeyCode left = XKeysymToKeycode(dpy, XK_Left);
    XTestFakeKeyEvent(dpy, left, True, CurrentTime);
    XSync(dpy, False);
    bool repeated = PumpUntil([&] { return Only(WM_KEYDOWN).size() >= 3; }, 5000);
    XTestFakeKeyEvent(dpy, left, False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(repeated) << "no auto-repeat key-downs while the key was held";
    ASSERT_TRUE(PumpUntil([&] { return !Only(WM_KEYUP).empty(); }));
    downs = Only(WM_KEYDOWN);
    ASSERT_GE(downs.size(), 3u);
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    for (size_t i = 1; i < downs.size(); ++i) {
        EXPECT_EQ(downs[i].wParam, static_cast<WPARAM>(VK_LEFT));
        EXPECT_NE(downs[i].lParam & (1 << 30), 0) << "repeat " << i << " is flagged";
    }
    std::vector<UINT> order = Sequence({WM_KEYDOWN, WM_KEYUP});
    EXPECT_EQ(order.back(), static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(Only(WM_KEYUP).size(), 1u) << "no key-ups between the repeats";
    frame->DestroyWindow();
}

// A keyboard with two layouts whose first one is not Latin (say "ru,us"): a letter key gives the
// virtual key of its Latin letter, as the original platform's key codes do, so the viewer's keys
// work whichever layout is on; a key with no Latin symbol in any layout gives no message.
TEST_F(WindowQueue, KeysOfANonLatinFirstLayoutGiveTheirLatinVirtualKey) {
    struct LayoutCase {
        KeySym syms[4];  // first layout (plain, shifted), second layout (plain, shifted)
        UINT vk;         // 0: no message
    };
    const LayoutCase cases[] = {
        {{XK_Cyrillic_a, XK_Cyrillic_A, XK_f, XK_F}, 'F'},
        {{XK_Cyrillic_ve, XK_Cyrillic_VE, XK_d, XK_D}, 'D'},
        {{XK_Greek_alpha, XK_Greek_ALPHA, NoSymbol, NoSymbol}, 0},
        {{XK_Cyrillic_em, XK_Cyrillic_EM, XK_v, XK_V}, 'V'},
    };
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    Display* dpy = Other();
    // Spare key codes (no symbol at all) take the cases' symbols.
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(dpy, &first, &last);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
    ASSERT_NE(map, nullptr);
    std::vector<KeyCode> spare;
    for (int k = last; k >= first && spare.size() < sizeof cases / sizeof cases[0]; --k) {
        bool unused = true;
        for (int i = 0; i < perCode; ++i) unused = unused && map[(k - first) * perCode + i] == NoSymbol;
        if (unused) spare.push_back(static_cast<KeyCode>(k));
    }
    XFree(map);
    ASSERT_EQ(spare.size(), sizeof cases / sizeof cases[0]) << "not enough spare key codes";
    for (size_t i = 0; i < spare.size(); ++i) {
        KeySym syms[4];
        std::copy(cases[i].syms, cases[i].syms + 4, syms);
        XChangeKeyboardMapping(dpy, spare[i], 4, syms, 1);
    }
    XSync(dpy, False);
    Settle();
    for (KeyCode code : spare) {
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    }
    // A key of the first table ends the run: every case's press has been handled before it.
    KeyCode escape = XKeysymToKeycode(dpy, XK_Escape);
    XTestFakeKeyEvent(dpy, escape, True, CurrentTime);
    XTestFakeKeyEvent(dpy, escape, False, CurrentTime);
    XSync(dpy, False);
    bool ended = PumpUntil([&] {
        std::vector<Logged> downs = Only(WM_KEYDOWN);
        return !downs.empty() && downs.back().wParam == VK_ESCAPE;
    });
    KeySym none = NoSymbol;
    for (KeyCode code : spare) XChangeKeyboardMapping(dpy, code, 1, &none, 1);
    XSync(dpy, False);
    ASSERT_TRUE(ended);
    std::vector<WPARAM> got, expected;
    for (const Logged& l : Only(WM_KEYDOWN)) got.push_back(l.wParam);
    for (const LayoutCase& c : cases)
        if (c.vk) expected.push_back(c.vk);
    expected.push_back(VK_ESCAPE);
    EXPECT_EQ(got, expected);
    frame->DestroyWindow();
}

struct Press {
    unsigned button;
    UINT expected;  // message of the press
};

// Buttons and the wheel over the frame, at a client position: left, middle and right presses and
// releases, double clicks only with CS_DBLCLKS (the third press starts over; the middle button
// has none), wheel deltas.
TEST_F(WindowQueue, MouseInputInClientCoordinates) {
    struct ClassCase {
        const char* what;
        UINT classStyle;
        std::vector<Press> presses;
    };
    const ClassCase classes[] = {
        {"double clicks",
         CS_OWNDC | CS_DBLCLKS,
         {{1, WM_LBUTTONDOWN}, {1, WM_LBUTTONDBLCLK}, {1, WM_LBUTTONDOWN}, {3, WM_RBUTTONDOWN},
          {3, WM_RBUTTONDBLCLK}, {4, WM_MOUSEWHEEL}, {5, WM_MOUSEWHEEL}, {2, WM_MBUTTONDOWN},
          {2, WM_MBUTTONDOWN}}},
        {"no double clicks", CS_OWNDC, {{1, WM_LBUTTONDOWN}, {1, WM_LBUTTONDOWN}, {3, WM_RBUTTONDOWN}, {3, WM_RBUTTONDOWN}}},
    };
    Display* dpy = Other();
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.what);
        LoggingFrame* frame = NewFrame(c.classStyle);
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(ShowAndWaitForFocus(frame));
        POINT origin = ClientOrigin(frame->m_hWnd);
        XTestFakeMotionEvent(dpy, 0, origin.x + 300, origin.y + 200, CurrentTime);
        XSync(dpy, False);
        Settle();
        XTestFakeMotionEvent(dpy, 0, origin.x + 100, origin.y + 50, CurrentTime);
        for (const Press& p : c.presses) {
            XTestFakeButtonEvent(dpy, p.button, True, CurrentTime);
            XTestFakeButtonEvent(dpy, p.button, False, CurrentTime);
        }
        XSync(dpy, False);
        size_t ups = 0, wheels = 0;
        for (const Press& p : c.presses) {
            ups += (p.button == 1 || p.button == 2 || p.button == 3) ? 1 : 0;
            wheels += (p.button == 4 || p.button == 5) ? 1 : 0;
        }
        ASSERT_TRUE(PumpUntil([&] {
            return Only(WM_LBUTTONUP).size() + Only(WM_MBUTTONUP).size() + Only(WM_RBUTTONUP).size() >= ups &&
                   Only(WM_MOUSEWHEEL).size() >= wheels;
        }));

        std::vector<Logged> moves = Only(WM_MOUSEMOVE);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(GET_X_LPARAM(moves.back().lParam), 100);
        EXPECT_EQ(GET_Y_LPARAM(moves.back().lParam), 50);

        std::vector<UINT> pressMessages = Sequence({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                                    WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_MBUTTONDOWN});
        std::vector<UINT> expected;
        for (const Press& p : c.presses) expected.push_back(p.expected);
        EXPECT_EQ(pressMessages, expected);
        for (const Logged& l : Log()) {
            if (l.message == WM_MOUSEMOVE) continue;
            EXPECT_EQ(GET_X_LPARAM(l.lParam), 100) << "message " << l.message;
            EXPECT_EQ(GET_Y_LPARAM(l.lParam), 50) << "message " << l.message;
        }
        std::vector<Logged> wheelMessages = Only(WM_MOUSEWHEEL);
        ASSERT_EQ(wheelMessages.size(), wheels);
        if (wheels == 2) {
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheelMessages[0].wParam), 120) << "button 4: away";
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheelMessages[1].wParam), -120) << "button 5: towards";
        }
        frame->DestroyWindow();
        Settle();
    }
}

// The GL surface covers the client area but takes no input: pointer and key events over it reach
// the frame in client coordinates, and a new client size resizes the surface with the frame.
TEST_F(WindowQueue, InputOverTheGLSurfaceReachesTheFrameAndTheSurfaceFollowsResizes) {
    LoggingFrame* frame = NewFrame(CS_OWNDC | CS_DBLCLKS, CreateMode::WithSurface);
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    ASSERT_NE(hWnd->glSurface, 0u) << "SetPixelFormat made no surface";
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    Display* dpy = Other();
    POINT origin = ClientOrigin(hWnd);
    XTestFakeMotionEvent(dpy, 0, origin.x + 321, origin.y + 123, CurrentTime);
    XSync(dpy, False);
    Settle();
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, XWin(hWnd), &root, &child, &rx, &ry, &wx, &wy, &mask);
    EXPECT_EQ(child, hWnd->glSurface) << "the pointer is over the surface";

    XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Up), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Up), False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(PumpUntil([] { return !Only(WM_RBUTTONUP).empty() && !Only(WM_KEYUP).empty(); }));
    std::vector<Logged> downs = Only(WM_RBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, hWnd);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 321);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 123);
    ASSERT_EQ(Only(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Only(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_UP));

    XResizeWindow(dpy, XWin(hWnd), 640, 480);
    XSync(dpy, False);
    ASSERT_TRUE(PumpUntil([] { return !Only(WM_SIZE).empty(); }));
    XSync(PlatformDisplay(), False);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, hWnd->glSurface, &attrs));
    EXPECT_EQ(attrs.width, 640);
    EXPECT_EQ(attrs.height, 480);
    frame->DestroyWindow();
}

// The mouse is not captured: after a left press inside, moves, presses and the release outside
// the client area (which X still reports, through the press's implicit grab) give no messages;
// the last move inside before leaving and the first one back inside do. A later click inside
// gives its press and release as usual.
TEST_F(WindowQueue, PointerEventsOutsideTheClientAreaGiveNoMessages) {
    LoggingFrame* frame = NewFrame(CS_OWNDC | CS_DBLCLKS, CreateMode::WithSurface);
    ASSERT_NE(frame, nullptr);
    HWND hWnd = frame->m_hWnd;
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    Display* dpy = Other();
    POINT o = ClientOrigin(hWnd);
    int sw = DisplayWidth(dpy, DefaultScreen(dpy));
    ASSERT_LT(o.x + 1024, sw - 10) << "no room right of the window";
    ASSERT_GE(o.x, 10) << "no room left of the window";
    XTestFakeMotionEvent(dpy, 0, o.x + 300, o.y + 200, CurrentTime);
    XSync(dpy, False);
    Settle();

    // Sent in one batch, so that the program reads them together (move coalescing included).
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeMotionEvent(dpy, 0, o.x + 600, o.y + 200, CurrentTime);
    XTestFakeMotionEvent(dpy, 0, o.x + 1024 + 5, o.y + 200, CurrentTime);  // right of the window
    XTestFakeButtonEvent(dpy, 3, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 3, False, CurrentTime);
    XTestFakeButtonEvent(dpy, 4, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 4, False, CurrentTime);
    XTestFakeMotionEvent(dpy, 0, o.x - 5, o.y - 5, CurrentTime);  // above and left of it
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XTestFakeMotionEvent(dpy, 0, o.x + 400, o.y + 300, CurrentTime);  // back inside
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Up), True, CurrentTime);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Up), False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(PumpUntil([] { return !Only(WM_KEYUP).empty(); }));

    const std::vector<UINT> mouse = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                     WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_MOUSEMOVE};
    EXPECT_EQ(Sequence(mouse), (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE}));
    std::vector<Logged> moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 600);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 200);
    EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 400);
    EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), 300);

    // A click inside afterwards: press and release as usual.
    Log().clear();
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    ASSERT_TRUE(PumpUntil([] { return !Only(WM_LBUTTONUP).empty(); }));
    EXPECT_EQ(Sequence(mouse), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
    frame->DestroyWindow();
}

// A new client size from the server arrives as WM_SIZE; a move alone sends none.
TEST_F(WindowQueue, ResizeBecomesSizeMessage) {
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    Settle();
    Window xwin = XWin(frame->m_hWnd);
    XMoveWindow(Other(), xwin, 100, 90);
    XSync(Other(), False);
    Settle();
    XResizeWindow(Other(), xwin, 800, 600);
    XSync(Other(), False);
    ASSERT_TRUE(PumpUntil([] { return !Only(WM_SIZE).empty(); }));
    std::vector<Logged> sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 800);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 600);
    RECT client{};
    GetClientRect(frame->m_hWnd, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    frame->DestroyWindow();
}

// WM_ACTIVATEAPP follows the focus in and out of the SET of the program's top-level windows:
// moving between two of them, and closing one that had the focus, is no change.
TEST_F(WindowQueue, ActivationChangesOnlyWhenFocusEntersOrLeavesTheProgram) {
    ForeignWindow foreign;
    foreign.TakeFocus();
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    LoggingFrame* hidden = NewFrame();  // a frame still being set up: never shown, never told
    ASSERT_NE(hidden, nullptr);
    HWND hiddenWnd = hidden->m_hWnd;
    Settle();
    HWND hWnd = frame->m_hWnd;
    bool hiddenTold = false;
    auto activations = [&] {
        std::vector<WPARAM> out;
        for (const Logged& l : Only(WM_ACTIVATEAPP)) {
            if (l.hwnd == hWnd) out.push_back(l.wParam);
            if (l.hwnd == hiddenWnd) hiddenTold = true;
        }
        return out;
    };

    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    ASSERT_TRUE(PumpUntil([&] { return !activations().empty(); }));
    EXPECT_EQ(activations(), (std::vector<WPARAM>{TRUE}));
    EXPECT_FALSE(Only(WM_SETFOCUS).empty());

    // A second window of the program takes the focus and goes away again.
    LoggingFrame* second = NewFrame();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(ShowAndWaitForFocus(second));
    second->DestroyWindow();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(Other(), &focus, &revert);
    EXPECT_EQ(focus, XWin(hWnd)) << "the focus went back to the frame";
    Settle();
    EXPECT_TRUE(activations().empty());

    // Another client takes the focus: deactivated; shown again: activated.
    foreign.TakeFocus();
    ASSERT_TRUE(PumpUntil([&] { return !activations().empty(); }));
    EXPECT_EQ(activations(), (std::vector<WPARAM>{FALSE}));
    Log().clear();
    ASSERT_TRUE(ShowAndWaitForFocus(frame));
    PumpUntil([&] { return !activations().empty(); });
    EXPECT_EQ(activations(), (std::vector<WPARAM>{TRUE}));
    EXPECT_FALSE(hiddenTold);
    frame->DestroyWindow();
    hidden->DestroyWindow();
}

// A message box shown while the frame is still hidden (the scene question, an error box during
// set-up) has the focus and, once answered, leaves no window of ours that could take it back;
// showing the frame afterwards gives it the keyboard focus at once and activates the program.
TEST_F(WindowQueue, FrameShownAfterAMessageBoxTakesTheFocus) {
    for (bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "box owned by the hidden frame" : "box without owner");
        LoggingFrame* frame = NewFrame();
        ASSERT_NE(frame, nullptr);
        HWND hWnd = frame->m_hWnd;
        Settle();
        int answer = modal_run::RunDriven(
            [&] { return MessageBox(owned ? hWnd : nullptr, "Question", "Box", MB_YESNO | MB_ICONQUESTION); },
            "Box", [](xdriver::XDriver& d, Window) { d.Key(XK_Return); });
        EXPECT_EQ(answer, IDYES);
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        // NOTE: without a window manager the focus is set before ShowWindow returns; with one it
        // follows the manager's answer to the request, so wait for it.
        Window focus = 0;
        EXPECT_TRUE(PumpUntil([&] {
            int revert = 0;
            XGetInputFocus(Other(), &focus, &revert);
            return focus == XWin(hWnd);
        })) << "the focus is on window 0x" << std::hex << focus;
        EXPECT_TRUE(PumpUntil([&] {
            std::vector<Logged> activations = Only(WM_ACTIVATEAPP);
            return !activations.empty() && activations.back().hwnd == hWnd && activations.back().wParam == TRUE;
        })) << "the frame was not told that the program is active";
        frame->DestroyWindow();
        Settle();
    }
}

// While a message box is up over the shown frame, the frame's close box and a click in it run
// none of the frame's handlers inside the box's call (the frame would otherwise be destroyed and
// deleted under the code that opened the box): the click is lost, as on a disabled owner, and the
// close request closes the frame once the box has returned.
TEST_F(WindowQueue, CloseBoxAndClicksOfTheFrameWaitUntilTheMessageBoxReturns) {
    for (bool owned : {true, false}) {
        SCOPED_TRACE(owned ? "box owned by the frame" : "box without owner");
        int aliveBefore = LoggingFrame::s_alive;
        LoggingFrame* frame = NewFrame();
        ASSERT_NE(frame, nullptr);
        HWND hWnd = frame->m_hWnd;
        Window xwin = XWin(hWnd);
        frame->ShowWindow(SW_SHOW);
        Settle();
        int answer = modal_run::RunDriven(
            [&] { return MessageBox(owned ? hWnd : nullptr, "Question", "Box", MB_YESNO | MB_ICONQUESTION); },
            "Box", [xwin](xdriver::XDriver& d, Window) {
                // The box's loop takes these in order: the answer comes after them.
                d.RequestClose(xwin);
                d.ClickIn(xwin, 5, 5);
                d.Key(XK_Return);
            });
        EXPECT_EQ(answer, IDYES);
        ASSERT_TRUE(IsWindow(hWnd)) << "the frame was destroyed inside the message box's call";
        EXPECT_TRUE(Only(WM_CLOSE).empty());
        EXPECT_TRUE(Only(WM_LBUTTONDOWN).empty());
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hWnd); })) << "the close request was lost";
        EXPECT_EQ(Sequence({WM_CLOSE, WM_LBUTTONDOWN, WM_DESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
        EXPECT_EQ(LoggingFrame::s_alive, aliveBefore);
        Settle();
    }
}

// The window manager's close request (WM_DELETE_WINDOW) is WM_CLOSE, whose default processing
// destroys the frame; as the main window that ends the application with code 0.
TEST_F(WindowQueue, CloseBoxClosesTheMainWindowAndQuits) {
    TestApp app;
    int aliveBefore = LoggingFrame::s_alive;
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    app.m_pMainWnd = frame;
    Window xwin = XWin(frame->m_hWnd);
    Display* dpy = Other();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwin;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, xwin, False, NoEventMask, &event);
    XSync(dpy, False);
    while (app.PumpMessage()) {
    }
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(Sequence({WM_CLOSE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(LoggingFrame::s_alive, aliveBefore);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(XWindowExists(xwin));
}

// WaitMessage returns at once with something posted, and when X input arrives for a window.
TEST_F(WindowQueue, WaitMessageReturnsForPostedMessagesAndForXInput) {
    alarm(20);  // a WaitMessage that never returned would otherwise hang the run
    LoggingFrame* frame = NewFrame();
    ASSERT_NE(frame, nullptr);
    Settle();
    MSG msg{};
    PostMessage(frame->m_hWnd, kUser2, 0, 0);
    EXPECT_TRUE(WaitMessage());
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kUser2);

    SendKey(XWin(frame->m_hWnd), XK_space);
    EXPECT_TRUE(WaitMessage());
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_SPACE));

    // A flood of events that mean no message (client messages of no protocol, far more than one
    // drain of the queue takes), then a key: waiting goes on until the key comes, even though
    // the rest of the flood is already read off the connection.
    Window xwin = XWin(frame->m_hWnd);
    XEvent noise{};
    noise.xclient.type = ClientMessage;
    noise.xclient.window = xwin;
    noise.xclient.message_type = XInternAtom(Other(), "_TEST_NOISE", False);
    noise.xclient.format = 32;
    for (int i = 0; i < 20000; ++i) XSendEvent(Other(), xwin, False, NoEventMask, &noise);
    SendKey(xwin, XK_space);
    while (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ASSERT_TRUE(WaitMessage());
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    alarm(0);
    frame->DestroyWindow();
}

}  // namespace
}  // namespace wintest
