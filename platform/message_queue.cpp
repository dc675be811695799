// The message queue: posted messages, X events turned into window messages, pending paints,
// application activation, double clicks and key codes; PeekMessage, WaitMessage, showing windows.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <unordered_set>
#include <vector>

#include "clock.h"
#include "platform_internal.h"

namespace {

// Mouse key-state flags of mouse messages' wParam.
const WPARAM kMkLButton = 0x0001;
const WPARAM kMkRButton = 0x0002;
const WPARAM kMkShift = 0x0004;
const WPARAM kMkControl = 0x0008;
const WPARAM kMkMButton = 0x0010;

const unsigned kDoubleClickTime = 500;  // milliseconds
const int kDoubleClickBox = 4;          // pixels, centred on the first press

// A drain of the X queue stops after this many events so that a flood cannot starve the caller.
const int kMaxEventsPerDrain = 4096;

// The last press of buttons 1 and 3, for double clicks.
struct LastPress {
    bool valid = false;
    Window window = 0;
    Time time = 0;
    int x = 0;
    int y = 0;
};

// Everything the queue keeps between calls. Made on first use and never destroyed, so that
// windows going away during static destruction still find it.
struct QueueState {
    std::deque<MSG> posted;                // posted messages and translated X input, oldest first
    std::vector<HWND> pendingPaints;       // windows that need painting, in invalidation order
    std::unordered_set<Window> topLevels;  // the program's top-level X windows
    std::vector<Window> focusHistory;      // top-levels in the order they last took the focus
    bool appActive = false;                // the focus is in one of the top-levels
    LastPress lastPress[2];                // buttons 1 and 3
    std::bitset<256> keysDown;             // keys held down (by key code), to flag auto-repeat
    std::bitset<256> virtualKeysHeld;      // virtual keys down as of the key messages taken
};

QueueState& Queue() {
    static QueueState* state = new QueueState();
    return *state;
}

std::deque<MSG>& Posted() { return Queue().posted; }
std::vector<HWND>& PendingPaints() { return Queue().pendingPaints; }
std::unordered_set<Window>& TopLevels() { return Queue().topLevels; }
std::vector<Window>& FocusHistory() { return Queue().focusHistory; }

// A message for a window, stamped now.
MSG MakeMsg(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hWnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    return msg;
}

// TRUE when the message passes PeekMessage's window and range filters.
bool MatchesFilter(const MSG& msg, HWND hWnd, UINT minMsg, UINT maxMsg) {
    if (hWnd && msg.hwnd != hWnd && msg.message != WM_QUIT) return false;
    if (minMsg == 0 && maxMsg == 0) return true;
    return msg.message >= minMsg && msg.message <= maxMsg;
}

}  // namespace

// TRUE when a window manager announces itself on the root window (EWMH check window).
bool PlatformWindowManagerRunning(Display* dpy) {
    Atom check = PlatformAtom().netSupportingWmCheck;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(dpy, RootWindow(dpy, PlatformScreen()), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && type == XA_WINDOW && format == 32 && count == 1) {
        Window child = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        // NOTE: a stale property from a window manager that has exited names a dead window; the
        // check window of a live one carries the same property, so read it back (trapped).
        unsigned char* childData = nullptr;
        BeginErrorTrap();
        int status = XGetWindowProperty(dpy, child, check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &count, &after, &childData);
        int error = EndErrorTrap();
        running = error == 0 && status == Success && childData && count == 1;
        if (childData) XFree(childData);
    }
    if (data) XFree(data);
    return running;
}

namespace {

// The program's top-level window that is the X window or contains it; 0 when there is none.
Window TopLevelOf(Display* dpy, Window w) {
    if (w == None || w == PointerRoot) return 0;
    Window root = RootWindow(dpy, PlatformScreen());
    for (int depth = 0; depth < 32 && w != 0 && w != root; ++depth) {
        if (TopLevels().count(w)) return w;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        BeginErrorTrap();
        Status ok = XQueryTree(dpy, w, &rootReturn, &parent, &children, &count);
        int error = EndErrorTrap();
        if (children) XFree(children);
        if (!ok || error) return 0;
        w = parent;
    }
    return 0;
}

// TRUE when the X window is one of the program's top-level windows or lies inside one.
bool IsInsideTopLevel(Display* dpy, Window w) { return TopLevelOf(dpy, w) != 0; }

// Looks at where the input focus is and, when it entered or left the program's set of
// top-level windows, tells every visible top-level window with WM_ACTIVATEAPP. Hidden windows
// (a frame still being created) are not told: they take no part in the user's activation.
void RecomputeActivation(std::vector<MSG>& out) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    bool active = IsInsideTopLevel(dpy, focus);
    if (active == Queue().appActive) return;
    Queue().appActive = active;
    for (Window w : TopLevels()) {
        HWND hWnd = PlatformFindRecord(w);
        if (IsWindow(hWnd) && (hWnd->style & WS_VISIBLE)) {
            out.push_back(MakeMsg(hWnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0));
        }
    }
}

// Appends messages to the posted queue.
void Enqueue(const std::vector<MSG>& messages) {
    for (const MSG& msg : messages) Posted().push_back(msg);
}

// Gives the input focus to a window: through the window manager when one runs, directly otherwise.
void FocusWindow(Display* dpy, Window xwin) {
    // NOTE: XSetInputFocus on a window that is not viewable yet fails with BadMatch, and a window
    // manager ignores an activation request for a window it has not taken over yet (a mapped
    // window becomes viewable only once the manager has reparented and mapped it). So wait,
    // briefly, until the server says it is viewable; calls are trapped in case it went away.
    XSync(dpy, False);
    for (int tries = 0; tries < 200; ++tries) {
        XWindowAttributes attrs{};
        BeginErrorTrap();
        Status ok = XGetWindowAttributes(dpy, xwin, &attrs);
        int error = EndErrorTrap();
        if (!ok || error) return;
        if (attrs.map_state == IsViewable) break;
        usleep(1000);
    }
    if (PlatformWindowManagerRunning(dpy)) {
        // NOTE: with a window manager the manager owns focus; ask it with _NET_ACTIVE_WINDOW
        // (source indication 1: a normal application) and let it decide.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xwin;
        event.xclient.message_type = PlatformAtom().netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        XSendEvent(dpy, RootWindow(dpy, PlatformScreen()), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
        XFlush(dpy);
        return;
    }
    BeginErrorTrap();
    XSetInputFocus(dpy, xwin, RevertToParent, CurrentTime);
    EndErrorTrap();
}

// Client coordinates of an event position reported relative to another of the record's windows.
void ToClient(Display* dpy, HWND hWnd, Window eventWindow, int& x, int& y) {
    if (eventWindow == hWnd->xwin || hWnd->xwin == 0) return;
    int cx = x, cy = y;
    Window child = 0;
    if (XTranslateCoordinates(dpy, eventWindow, hWnd->xwin, x, y, &cx, &cy, &child)) {
        x = cx;
        y = cy;
    }
}

// Mouse key-state flags from an X modifier/button state.
WPARAM KeyStateFlags(unsigned int state) {
    WPARAM flags = 0;
    if (state & Button1Mask) flags |= kMkLButton;
    if (state & Button2Mask) flags |= kMkMButton;
    if (state & Button3Mask) flags |= kMkRButton;
    if (state & ShiftMask) flags |= kMkShift;
    if (state & ControlMask) flags |= kMkControl;
    return flags;
}

// Adds a window to the pending paints unless it is there already.
void MarkPaint(HWND hWnd) {
    std::vector<HWND>& paints = PendingPaints();
    if (std::find(paints.begin(), paints.end(), hWnd) == paints.end()) paints.push_back(hWnd);
}

// Turns one X event into the window messages it means (none, one or several).
void TranslateEvent(XEvent& event, std::vector<MSG>& out) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    HWND hWnd = PlatformFindRecord(event.xany.window);
    switch (event.type) {
        case Expose:
            // NOTE: exposures come in runs; the last of a run has count 0.
            if (IsWindow(hWnd) && event.xexpose.count == 0) MarkPaint(hWnd);
            return;
        case ConfigureNotify: {
            if (!IsWindow(hWnd) || event.xconfigure.window != hWnd->xwin) return;
            int width = event.xconfigure.width;
            int height = event.xconfigure.height;
            if (!(hWnd->style & WS_CHILD)) {
                int x = event.xconfigure.x, y = event.xconfigure.y;
                // NOTE: under a reparenting window manager real ConfigureNotify positions are
                // relative to its frame; synthetic ones are in root coordinates.
                if (!event.xconfigure.send_event) {
                    Window child = 0;
                    XTranslateCoordinates(dpy, hWnd->xwin, RootWindow(dpy, PlatformScreen()), 0, 0, &x,
                                          &y, &child);
                }
                hWnd->rect = RECT{x, y, x + width, y + height};
                // NOTE: beyond the limit the client area (and the GL surface) stays at the limit;
                // the window itself is left as it is, so that no resize request can start a
                // tug of war with a window manager that insists on its size.
                if (hWnd->maxClientWidth > 0) width = std::min(width, hWnd->maxClientWidth);
                if (hWnd->maxClientHeight > 0) height = std::min(height, hWnd->maxClientHeight);
            }
            if (width == hWnd->clientWidth && height == hWnd->clientHeight) return;
            hWnd->clientWidth = width;
            hWnd->clientHeight = height;
            PlatformResizeSurface(hWnd, width, height);
            out.push_back(MakeMsg(hWnd, WM_SIZE, 0 /* SIZE_RESTORED */, MAKELPARAM(width, height)));
            return;
        }
        case DestroyNotify: {
            // Our own DestroyWindow forgets the X window before destroying it, so a record that
            // still owns the window means that another client destroyed it (xdotool windowclose,
            // a window manager's kill).
            Window gone = event.xdestroywindow.window;
            if (IsWindow(hWnd) && !(hWnd->style & WS_CHILD) && gone == hWnd->glSurface && gone != 0) {
                // The GL surface alone destroyed by another client: nothing can be drawn any more
                // (every swap would fail), so the window goes as if destroyed itself. When the
                // whole window went, its own DestroyNotify follows and does that.
                PlatformDissociate(gone);
                XWindowAttributes attrs{};
                BeginErrorTrap();
                Status alive = XGetWindowAttributes(dpy, hWnd->xwin, &attrs);
                int error = EndErrorTrap();
                if (!alive || error != 0) return;
                ReportPlatformError("GL surface", "another client destroyed the window's GL surface; closing the window");
                PostMessage(hWnd, kPlatformMsgDestroyedOutside, 1, 0);
                return;
            }
            if (!IsWindow(hWnd) || (hWnd->style & WS_CHILD) || gone != hWnd->xwin) return;
            PlatformUnregisterTopLevel(gone);
            PlatformDissociate(gone);
            hWnd->xwin = 0;
            // NOTE: the GL surface, a child of the destroyed window, went with it on the server;
            // its record stays so that the destruction releases the context bound to it first.
            PostMessage(hWnd, kPlatformMsgDestroyedOutside, 0, 0);
            return;
        }
        case ClientMessage:
            if (IsWindow(hWnd) && PlatformIsCloseRequest(event)) {
                out.push_back(MakeMsg(hWnd, WM_CLOSE, 0, 0));
            }
            return;
        case FocusIn:
        case FocusOut: {
            // NOTE: focus events of keyboard grabs (a window manager's Alt+Tab, menus) are no
            // change of the focus window.
            if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) return;
            bool in = event.type == FocusIn;
            // Keys pressed while another window had the focus were never seen going down.
            Queue().keysDown.reset();
            Queue().virtualKeysHeld.reset();
            if (in && TopLevels().count(event.xfocus.window)) {
                std::vector<Window>& history = FocusHistory();
                history.erase(std::remove(history.begin(), history.end(), event.xfocus.window),
                              history.end());
                history.push_back(event.xfocus.window);
            }
            // NOTE: a FocusOut may be followed by the FocusIn of another of our windows (frame to
            // dialog); the server's current focus tells whether focus really left the program.
            RecomputeActivation(out);
            int detail = event.xfocus.detail;
            if (IsWindow(hWnd) && detail != NotifyPointer && detail != NotifyPointerRoot &&
                detail != NotifyDetailNone) {
                out.push_back(MakeMsg(hWnd, in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0));
            }
            return;
        }
        case KeyPress:
        case KeyRelease: {
            unsigned keycode = event.xkey.keycode & 0xff;
            bool press = event.type == KeyPress;
            bool wasDown = Queue().keysDown.test(keycode);
            // Synthetic events (XSendEvent) say nothing about which keys are really held.
            if (!event.xkey.send_event) Queue().keysDown.set(keycode, press);
            if (!IsWindow(hWnd)) return;
            UINT vk = PlatformKeyEventToVirtualKey(event.xkey);
            if (vk == 0) return;
            // lParam: repeat count 1, scan code, previous key state, transition state.
            LPARAM lParam = 1 | (static_cast<LPARAM>(keycode) << 16);
            if (press) {
                if (wasDown) lParam |= static_cast<LPARAM>(1) << 30;
            } else {
                lParam |= (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
            }
            out.push_back(MakeMsg(hWnd, press ? WM_KEYDOWN : WM_KEYUP, vk, lParam));
            return;
        }
        case ButtonPress:
        case ButtonRelease: {
            if (!IsWindow(hWnd)) return;
            int x = event.xbutton.x, y = event.xbutton.y;
            ToClient(dpy, hWnd, event.xbutton.window, x, y);
            // NOTE: X grabs the pointer on a press, so the release and any press while a button
            // is held reach this window even with the pointer outside it; the original platform
            // does not capture the mouse, so such events mean nothing to the window.
            if (!PlatformPointerReachesClient(x, y, hWnd->clientWidth, hWnd->clientHeight)) return;
            LPARAM pos = MAKELPARAM(static_cast<short>(x), static_cast<short>(y));
            unsigned button = event.xbutton.button;
            bool press = event.type == ButtonPress;
            WPARAM keys = KeyStateFlags(event.xbutton.state);
            if (button == Button4 || button == Button5) {
                // NOTE: wheel notches are presses of buttons 4 (away from the user) and 5; their
                // releases carry nothing.
                if (!press) return;
                short delta = button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
                out.push_back(MakeMsg(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), pos));
                return;
            }
            if (button == Button2) {
                // The middle button has no double clicks here: every press is a press.
                out.push_back(MakeMsg(hWnd, press ? WM_MBUTTONDOWN : WM_MBUTTONUP,
                                      press ? (keys | kMkMButton) : (keys & ~kMkMButton), pos));
                return;
            }
            if (button != Button1 && button != Button3) return;
            int index = button == Button1 ? 0 : 1;
            WPARAM mask = button == Button1 ? kMkLButton : kMkRButton;
            if (!press) {
                out.push_back(MakeMsg(hWnd, button == Button1 ? WM_LBUTTONUP : WM_RBUTTONUP,
                                      keys & ~mask, pos));
                return;
            }
            // NOTE: X reports no double clicks; compare each press with the last one of the
            // same button in the same window.
            LastPress& last = Queue().lastPress[index];
            bool dbl = (hWnd->classStyle & CS_DBLCLKS) && last.valid &&
                       last.window == event.xbutton.window &&
                       PlatformIsDoubleClick(static_cast<uint32_t>(last.time), last.x, last.y,
                                             static_cast<uint32_t>(event.xbutton.time), x, y);
            if (dbl) {
                last.valid = false;  // a third press starts over
            } else {
                last.valid = true;
                last.window = event.xbutton.window;
                last.time = event.xbutton.time;
                last.x = x;
                last.y = y;
            }
            UINT message = button == Button1 ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)
                                             : (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN);
            out.push_back(MakeMsg(hWnd, message, keys | mask, pos));
            return;
        }
        case MappingNotify:
            // NOTE: Xlib keeps a copy of the keyboard map and reads it again only when told that it
            // changed (a new layout, a remapped key); without this, keys would keep their old symbols.
            if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
                XRefreshKeyboardMapping(&event.xmapping);
            return;
        case MotionNotify: {
            if (!IsWindow(hWnd)) return;
            int x = event.xmotion.x, y = event.xmotion.y;
            ToClient(dpy, hWnd, event.xmotion.window, x, y);
            // NOTE: during the implicit grab of a held button X reports moves outside the window
            // too; without mouse capture they are not the window's moves.
            if (!PlatformPointerReachesClient(x, y, hWnd->clientWidth, hWnd->clientHeight)) return;
            // Moves are coalesced: a move followed at once by another one of the same window that
            // also lies inside its client area is dropped (so the last move inside always comes).
            if (XEventsQueued(dpy, QueuedAlready) > 0) {
                XEvent next;
                XPeekEvent(dpy, &next);
                if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window) {
                    int nx = next.xmotion.x, ny = next.xmotion.y;
                    ToClient(dpy, hWnd, next.xmotion.window, nx, ny);
                    if (PlatformPointerReachesClient(nx, ny, hWnd->clientWidth, hWnd->clientHeight)) return;
                }
            }
            out.push_back(MakeMsg(hWnd, WM_MOUSEMOVE, KeyStateFlags(event.xmotion.state),
                                  MAKELPARAM(static_cast<short>(x), static_cast<short>(y))));
            return;
        }
        default:
            return;
    }
}

// Moves every X event that has arrived into the posted queue as messages.
void DrainX() {
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    std::vector<MSG> out;
    for (int n = 0; n < kMaxEventsPerDrain && XPending(dpy) > 0; ++n) {
        XEvent event;
        XNextEvent(dpy, &event);
        TranslateEvent(event, out);
    }
    Enqueue(out);
}

// The first window with a pending paint that passes the filter; drops destroyed windows.
HWND FindPaint(HWND filter) {
    std::vector<HWND>& paints = PendingPaints();
    paints.erase(std::remove_if(paints.begin(), paints.end(), [](HWND h) { return !IsWindow(h); }),
                 paints.end());
    for (HWND h : paints) {
        if (!filter || filter == h) return h;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules shared with the tests.

// Virtual-key code of an X key symbol; 0 for keys the program has no code for.
UINT PlatformKeysymToVirtualKey(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>(keysym);
    switch (keysym) {
        case XK_Escape: return VK_ESCAPE;
        case XK_space: case XK_KP_Space: return VK_SPACE;
        case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
        case XK_Next: case XK_KP_Next: return VK_NEXT;
        case XK_End: case XK_KP_End: return VK_END;
        case XK_Home: case XK_KP_Home: return VK_HOME;
        case XK_Left: case XK_KP_Left: return VK_LEFT;
        case XK_Up: case XK_KP_Up: return VK_UP;
        case XK_Right: case XK_KP_Right: return VK_RIGHT;
        case XK_Down: case XK_KP_Down: return VK_DOWN;
        case XK_Tab: case XK_ISO_Left_Tab: case XK_KP_Tab: return VK_TAB;
        case XK_Return: case XK_KP_Enter: return VK_RETURN;
        case XK_BackSpace: return VK_BACK;
        case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
        case XK_F12: return VK_F12;
        case XK_period: return VK_OEM_PERIOD;
        default: return 0;
    }
}

// The key's symbol of the first layout, else the first of the other layouts (XKB groups) that
// has a virtual key: with "ru,us" the letter keys still give their Latin letters.
UINT PlatformKeyEventToVirtualKey(XKeyEvent& event) {
    UINT vk = PlatformKeysymToVirtualKey(XLookupKeysym(&event, 0));
    if (vk != 0 || !event.display) return vk;
    for (int group = 1; group < XkbNumKbdGroups && vk == 0; ++group) {
        KeySym sym = XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), group, 0);
        if (sym != NoSymbol) vk = PlatformKeysymToVirtualKey(sym);
    }
    return vk;
}

// A second press is a double click when it comes within the double-click time of the first and
// inside a box of kDoubleClickBox pixels centred on it. Times are X server milliseconds (wrapping).
bool PlatformIsDoubleClick(uint32_t firstTime, int firstX, int firstY, uint32_t secondTime, int secondX,
                           int secondY) {
    uint32_t elapsed = secondTime - firstTime;
    if (elapsed > kDoubleClickTime) return false;
    int half = kDoubleClickBox / 2;
    return std::abs(secondX - firstX) <= half && std::abs(secondY - firstY) <= half;
}

// Pointer events reach a window only while the pointer is over its client area: x in 0..width-1
// and y in 0..height-1. The mouse is never captured, so a drag released outside stays on.
bool PlatformPointerReachesClient(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && x < width && y < height;
}

// ---------------------------------------------------------------------------------------------
// Top-level windows and activation.

// Adds a top-level X window to the program's set.
void PlatformRegisterTopLevel(Window xwin) {
    if (xwin) TopLevels().insert(xwin);
}

// Removes a top-level X window from the set (before it is destroyed). When it had the focus, the
// focus goes back to the program's window that had it before (a message box's owner, say), so
// that closing one of our windows does not deactivate the program.
void PlatformUnregisterTopLevel(Window xwin) {
    Display* dpy = PlatformDisplay();
    if (!dpy || !TopLevels().count(xwin)) return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    bool hadFocus = TopLevelOf(dpy, focus) == xwin;
    TopLevels().erase(xwin);
    std::vector<Window>& history = FocusHistory();
    history.erase(std::remove(history.begin(), history.end(), xwin), history.end());
    if (hadFocus) {
        for (size_t i = history.size(); i > 0; --i) {
            Window candidate = history[i - 1];
            XWindowAttributes attrs{};
            BeginErrorTrap();
            Status ok = XGetWindowAttributes(dpy, candidate, &attrs);
            int error = EndErrorTrap();
            if (ok && !error && attrs.map_state == IsViewable) {
                FocusWindow(dpy, candidate);
                break;
            }
        }
    }
    std::vector<MSG> out;
    RecomputeActivation(out);
    Enqueue(out);
}

// Maps a top-level window, raises it and gives it the focus.
void PlatformShowAndActivate(Window xwin) {
    Display* dpy = PlatformDisplay();
    if (!dpy || !xwin) return;
    XMapRaised(dpy, xwin);
    FocusWindow(dpy, xwin);
    std::vector<MSG> out;
    RecomputeActivation(out);
    Enqueue(out);
}

// An event that a modal loop does not handle itself: its messages are dispatched at once, except
// for what could run the program's own handlers in the middle of the modal call. The other
// windows take no keyboard or mouse input while a modal window is up (the owner is disabled),
// and a close request is posted: it closes the window once the modal call has returned, where
// no caller still uses it (a frame destroyed here would be deleted under the handler that
// opened the box).
void PlatformHandleForeignEvent(XEvent& event) {
    std::vector<MSG> out;
    TranslateEvent(event, out);
    for (const MSG& msg : out) {
        if (msg.message == WM_CLOSE) {
            Posted().push_back(msg);
            continue;
        }
        bool input = (msg.message >= WM_KEYDOWN && msg.message <= WM_KEYUP) ||
                     (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MOUSEWHEEL);
        if (input) continue;
        PlatformDispatch(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

// ---------------------------------------------------------------------------------------------
// Queue calls.

// Posts a message for a window (or, with a null window, for the thread, as the quit message is).
BOOL PostMessage(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !IsWindow(hWnd)) return FALSE;
    Posted().push_back(MakeMsg(hWnd, Msg, wParam, lParam));
    return TRUE;
}

short GetKeyState(int nVirtKey) {
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    return Queue().virtualKeysHeld.test(static_cast<size_t>(nVirtKey)) ? static_cast<short>(-32768) : 0;
}

// Looks for a message: posted messages and X input first, a paint only when nothing else waits.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    DrainX();
    std::deque<MSG>& queue = Posted();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!MatchesFilter(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
        if (lpMsg) *lpMsg = *it;
        if ((wRemoveMsg & PM_REMOVE) && (it->message == WM_KEYDOWN || it->message == WM_KEYUP))
            Queue().virtualKeysHeld.set(it->wParam & 0xff, it->message == WM_KEYDOWN);
        if (wRemoveMsg & PM_REMOVE) queue.erase(it);
        return TRUE;
    }
    if ((wMsgFilterMin == 0 && wMsgFilterMax == 0) ||
        (WM_PAINT >= wMsgFilterMin && WM_PAINT <= wMsgFilterMax)) {
        if (HWND paint = FindPaint(hWnd)) {
            if (lpMsg) *lpMsg = MakeMsg(paint, WM_PAINT, 0, 0);
            // A taken paint is done with even if its handler forgets to validate, so that such
            // a window cannot keep the queue busy forever.
            if (wRemoveMsg & PM_REMOVE) ValidateRect(paint, nullptr);
            return TRUE;
        }
    }
    return FALSE;
}

// Blocks until a message can be taken: something posted, an X event that means a message, or a
// pending paint.
BOOL WaitMessage() {
    Display* dpy = PlatformDisplay();
    for (;;) {
        DrainX();
        if (!Posted().empty() || FindPaint(nullptr)) return TRUE;
        if (!dpy) return FALSE;  // nothing could ever arrive
        // NOTE: a drain stops after a bounded number of events; the rest may already be read off
        // the connection into Xlib's queue, where poll() would not see them.
        if (XEventsQueued(dpy, QueuedAlready) > 0) continue;
        XFlush(dpy);
        pollfd fd{};
        fd.fd = ConnectionNumber(dpy);
        fd.events = POLLIN;
        int ready = poll(&fd, 1, -1);
        if (ready < 0 && errno != EINTR) {
            ReportPlatformError("WaitMessage", "poll on the X connection failed");
            return FALSE;
        }
    }
}

// Marks the window for painting.
BOOL InvalidateRect(HWND hWnd, LPCRECT, BOOL) {
    if (!IsWindow(hWnd)) return FALSE;
    MarkPaint(hWnd);
    return TRUE;
}

// The window counts as painted.
BOOL ValidateRect(HWND hWnd, LPCRECT) {
    std::vector<HWND>& paints = PendingPaints();
    paints.erase(std::remove(paints.begin(), paints.end(), hWnd), paints.end());
    return IsWindow(hWnd);
}

// Marks the whole client area for painting.
void CWnd::Invalidate(BOOL bErase) { InvalidateRect(m_hWnd, nullptr, bErase); }

// Paints the window now when it needs painting.
void CWnd::UpdateWindow() {
    if (!IsWindow(m_hWnd)) return;
    std::vector<HWND>& paints = PendingPaints();
    if (std::find(paints.begin(), paints.end(), m_hWnd) == paints.end()) return;
    SendMessage(WM_PAINT, 0, 0);
}
