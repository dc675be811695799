// The X driver of the end-to-end tests (see xdriver.h).
#include "xdriver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include "platform/png_file.h"
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace xdriver {

namespace {

// How long a refused connection is retried (a server reset takes milliseconds).
constexpr int kOpenRetryMs = 5000;

// Windows of another process can vanish while we look at them: such errors are expected and
// must not end the test program (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Bit position and width of a channel mask of a TrueColor visual.
void MaskShift(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // Without this return the loop below would never find a set bit and would not end.
    if (mask == 0) return;
    // The zeros below the mask give the shift, then the run of ones gives the width: 0xF800 yields
    // shift 11 and 5 bits.
    while (!(mask & 1UL)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1UL) {
        mask >>= 1;
        ++*bits;
    }
}

// Scales a channel value of the given bit width to 0..255.
int To8(unsigned long v, int bits) {
    if (bits <= 0) return 0;
    if (bits == 8) return static_cast<int>(v);
    unsigned long max = (1UL << bits) - 1;
    // Adding half of max rounds to the nearest value. With 5 bits, max is 31: 16 becomes 4095 / 31
    // = 132, and 31 becomes 255.
    return static_cast<int>((v * 255 + max / 2) / max);
}

// Latin-1 bytes (the STRING type) as UTF-8.
std::string Latin1ToUtf8(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Latin-1 codes equal the first 256 Unicode code points, so two bytes suffice: 0xE9
            // becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace

// A point outside the image gives a default Rgb instead of reading past the buffer, so callers may
// probe near the edges.
Rgb Image::At(int x, int y) const {
    if (!Contains(x, y)) return Rgb{};
    // Rows are stored from the top without padding, three bytes to a pixel.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The rectangle is clipped to the image, so parts outside it add nothing to the count.
int Image::DarkPixels(int x0, int y0, int w, int h) const {
    int count = 0;
    for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
            Rgb c = At(x, y);
            // Dark means an average channel below 100: (100, 100, 99) counts, (100, 100, 100) does
            // not.
            if (c.r + c.g + c.b < 3 * 100) ++count;
        }
    return count;
}

bool Image::SavePng(const std::string& path) const {
    if (Empty()) return false;
    std::string why;
    return WritePngFile(path, width, height, rgb, false, &why);
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0,
// and once more after the last sleep. The wait can exceed timeoutMs by one poll interval plus the
// time cond itself takes.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, int pollMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

// An unset or empty variable selects the default folder. A failure to create it is not reported
// here and shows up when a picture is saved.
std::string ShotsDir() {
    const char* env = std::getenv("E2E_SHOTS_DIR");
    std::string dir = env && *env ? env : "/tmp/msaaviewer-e2e-shots";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// ---------------------------------------------------------------------------------------------
// XDriver

XDriver::XDriver(Errors errors) {
    // Xlib has one error handler per process, so this also affects other connections in the same
    // program, which is why the caller chooses it.
    if (errors == Errors::IgnoreInThisProcess) XSetErrorHandler(IgnoreXError);
    const char* display = std::getenv("DISPLAY");
    // NOTE: a server started without -noreset resets whenever its last client leaves, as it does
    // between two tests, and refuses the connections tried meanwhile: opening is retried a while.
    if (display && *display) {
        // The assignment inside the condition is intended: each attempt stores its result, and the
        // first non-null connection ends the wait.
        WaitUntil([&] { return (m_dpy = XOpenDisplay(nullptr)) != nullptr; }, kOpenRetryMs, 20);
    }
    if (!m_dpy) {
        const char* d = display;
        m_error = std::string("cannot open X display '") + (d ? d : "(DISPLAY not set)") + "'";
        return;
    }
    int ev = 0, err = 0, major = 0, minor = 0;
    m_bXTest = XTestQueryExtension(m_dpy, &ev, &err, &major, &minor);
    // The connection stays open in this case, so a non-empty m_error does not imply a null m_dpy.
    if (!m_bXTest) m_error = "the X server has no XTEST extension";
}

// The clock window and the borrowed key codes are given back while the connection still exists.
// The keyboard map belongs to the server, so bindings left in it would outlast this program.
XDriver::~XDriver() {
    if (m_dpy && m_clockWindow) XDestroyWindow(m_dpy, m_clockWindow);
    for (int code : m_spareKeyCodes) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(m_dpy, code, 1, &none, 1);
    }
    if (m_dpy) XCloseDisplay(m_dpy);
}

// NOTE: X has no request that returns the server's time; a property change on a window of our
// own comes back as a PropertyNotify event stamped with it.
Time XDriver::ServerTime() {
    // Zero stands for "no time known": no connection, or no event arrived.
    if (!m_dpy) return 0;
    // The window is made on first use and kept. It is never mapped, and being InputOnly it has
    // nothing to draw. Selecting PropertyChangeMask at creation means the first change is already
    // reported.
    if (!m_clockWindow) {
        XSetWindowAttributes attrs{};
        attrs.event_mask = PropertyChangeMask;
        m_clockWindow = XCreateWindow(m_dpy, Root(), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                      CopyFromParent, CWEventMask, &attrs);
    }
    Atom atom = AtomNamed("_XDRIVER_CLOCK");
    static const unsigned char kNothing = 0;
    // Appending zero bytes leaves the property empty however often this runs, yet the server still
    // sends the notification.
    XChangeProperty(m_dpy, m_clockWindow, atom, XA_STRING, 8, PropModeAppend, &kNothing, 0);
    XSync(m_dpy, False);
    XEvent ev;
    // The loop below empties the queue, so older notifications are overwritten by the latest
    // stamp.
    Time t = 0;
    // The event is queued by the XSync's round trip, which follows the change.
    while (XCheckTypedWindowEvent(m_dpy, m_clockWindow, PropertyNotify, &ev)) t = ev.xproperty.time;
    return t;
}

bool XDriver::WaitServerTimePast(Time since, unsigned ms, int timeoutMs) {
    // The comparison is strict: the wait ends once more than ms have passed on the server's clock,
    // which is the clock that stamps input events. The timeout runs on the local clock.
    return WaitUntil([&] { return ServerTime() - since > ms; }, timeoutMs, 20);
}

Window XDriver::Root() const { return DefaultRootWindow(m_dpy); }
int XDriver::ScreenWidth() const { return DisplayWidth(m_dpy, DefaultScreen(m_dpy)); }
int XDriver::ScreenHeight() const { return DisplayHeight(m_dpy, DefaultScreen(m_dpy)); }

// False makes the server create the atom if it does not exist yet, so a name nobody has used still
// gives a valid atom.
Atom XDriver::AtomNamed(const char* name) { return XInternAtom(m_dpy, name, False); }

// Returns an empty string when the window is gone, the property is missing or its items are not
// 8-bit. The length limit is counted in 4-byte units, so up to 4 MiB are read.
std::string XDriver::StringProperty(Window w, const char* atomName) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_dpy, w, AtomNamed(atomName), 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
        return std::string();
    }
    std::string out;
    if (data && format == 8) out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    // Just the STRING type is converted; text of other types is handed on byte for byte.
    if (type == XA_STRING) out = Latin1ToUtf8(out);
    return out;
}

// Reads at most 1024 items and gives an empty vector for a missing property or one of another
// format.
std::vector<long> XDriver::LongProperty(Window w, const char* atomName) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(m_dpy, w, AtomNamed(atomName), 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // NOTE: Xlib hands format-32 items over as longs, whatever the size of long.
        const long* items = reinterpret_cast<const long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

// Prefers _NET_WM_NAME and falls back to the older WM_NAME, whose encoding has to be looked at
// first.
std::string XDriver::Title(Window w) {
    std::string net = StringProperty(w, "_NET_WM_NAME");
    if (!net.empty()) return net;
    XTextProperty prop;
    if (!XGetWMName(m_dpy, w, &prop) || !prop.value) return std::string();
    std::string out;
    if (prop.encoding == XA_STRING) {
        out = Latin1ToUtf8(std::string(reinterpret_cast<char*>(prop.value), prop.nitems));
    } else if (prop.encoding == AtomNamed("UTF8_STRING")) {
        out.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
    } else {
        char** list = nullptr;
        int n = 0;
        // Negative results are errors, while a positive one counts characters that could not be
        // converted. Testing for >= Success (zero) therefore accepts a partly converted title.
        if (Xutf8TextPropertyToTextList(m_dpy, &prop, &list, &n) >= Success && list) {
            for (int i = 0; i < n; ++i) out += list[i];
            XFreeStringList(list);
        }
    }
    XFree(prop.value);
    return out;
}

// Adds a titled window before those inside it. Starting from the root at depth 0, the search
// reaches four levels down. A titled frame around a titled client puts both in the list.
void XDriver::CollectTitled(Window w, int depth, std::vector<Window>* out) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // A window that vanished since it was listed makes the query fail, and its branch is skipped.
    if (!XQueryTree(m_dpy, w, &root, &parent, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        Window c = children[i];
        if (!Title(c).empty()) out->push_back(c);
        // Window-manager frames put the client one or two levels down.
        if (depth < 3) CollectTitled(c, depth + 1, out);
    }
    if (children) XFree(children);
}

std::vector<Window> XDriver::TitledWindows() {
    std::vector<Window> out;
    CollectTitled(Root(), 0, &out);
    return out;
}

// IsViewable asks that the ancestors be mapped too, so a window inside an unmapped frame counts as
// not mapped. A destroyed window gives false.
bool XDriver::IsMapped(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, w, &a)) return false;
    return a.map_state == IsViewable;
}

// Looks for w in the window tree instead of asking about it directly, which could raise an X error
// for a destroyed window. It covers four levels below the root; the root itself is not reported as
// existing.
bool XDriver::Exists(Window w) {
    // Breadth first from the root: every window queried was listed by its parent just before.
    std::vector<Window> level{Root()};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parentWindow : level) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            // A parent that disappeared in the meantime is passed over and the search goes on with
            // its siblings.
            if (!XQueryTree(m_dpy, parentWindow, &root, &parent, &children, &n)) continue;
            for (unsigned int i = 0; i < n; ++i) {
                if (children[i] == w) {
                    XFree(children);
                    return true;
                }
                next.push_back(children[i]);
            }
            if (children) XFree(children);
        }
        level.swap(next);
    }
    return false;
}

// Parses the list of controls that the window publishes as text, one per line: id, x, y, width,
// height, checked, focused, then the label. "7 10 20 80 24 1 0 Open file" is control 7, checked,
// not focused, labelled "Open file".
std::vector<Control> XDriver::Controls(Window w) {
    std::vector<Control> out;
    std::istringstream lines(StringProperty(w, "_MSAAVIEWER_CONTROLS"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Control c;
        int checked = 0, focused = 0;
        // A line without seven readable numbers is left out, and the remaining lines are still
        // used.
        if (!(in >> c.id >> c.x >> c.y >> c.width >> c.height >> checked >> focused)) continue;
        c.checked = checked != 0;
        c.focused = focused != 0;
        // getline takes the rest of the line, so a label may contain spaces; the blanks before it
        // are dropped.
        std::getline(in >> std::ws, c.text);
        out.push_back(c);
    }
    return out;
}

// Gives 0 when the window is gone or does not state its process in the expected form, which
// WaitForWindow reads as "owner unknown".
long XDriver::WindowPid(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(m_dpy, w, AtomNamed("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1) {
        pid = *reinterpret_cast<long*>(data);  // NOTE: format-32 items come as longs
    }
    if (data) XFree(data);
    return pid;
}

// Lists the windows anew at each poll and returns the first match, or 0 on timeout.
Window XDriver::WaitForWindow(const std::string& utf8Title, int timeoutMs, bool prefix, long pid) {
    Window found = 0;
    WaitUntil(
        [&] {
            for (Window w : TitledWindows()) {
                std::string t = Title(w);
                bool match = prefix ? t.compare(0, utf8Title.size(), utf8Title) == 0 : t == utf8Title;
                long owner = pid ? WindowPid(w) : 0;
                // A window that states no process passes even when pid was given; just a differing
                // pid rules it out. With pid 0 the owner is not looked up at all.
                if (match && IsMapped(w) && (owner == 0 || owner == pid)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs, 20);
    return found;
}

bool XDriver::WaitForWindowGone(Window w, int timeoutMs) {
    // Gone here means no longer viewable, so a window that is merely hidden ends the wait as well
    // as a destroyed one. Exists tells the two apart.
    return WaitUntil([&] { return !IsMapped(w); }, timeoutMs, 20);
}

bool XDriver::WaitForTitle(Window w, const std::function<bool(const std::string&)>& pred,
                           int timeoutMs, std::string* last) {
    std::string t;
    bool ok = WaitUntil(
        [&] {
            t = Title(w);
            return pred(t);
        },
        timeoutMs, 10);
    // The caller gets the title tested last even after a timeout, which is useful in a failure
    // message.
    if (last) *last = t;
    return ok;
}

// The bound of 16 steps ends the walk even if the tree changes under it. Having no focus window,
// or the PointerRoot mode, gives false.
bool XDriver::HasFocus(Window w) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_dpy, &focus, &revert);
    // Walk up from the focus window: focus on a child (a GL surface, a control) counts.
    for (int depth = 0; focus != 0 && focus != PointerRoot && depth < 16; ++depth) {
        if (focus == w) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_dpy, focus, &root, &parent, &children, &n)) return false;
        // The list of children is not needed but has to be freed; the query is made for the parent
        // alone.
        if (children) XFree(children);
        // A child of the root has been compared with w by now, so there is nothing further up to
        // look at.
        if (parent == root || parent == 0) return false;
        focus = parent;
    }
    return false;
}

bool XDriver::WaitForFocus(Window w, int timeoutMs) {
    return WaitUntil([&] { return HasFocus(w); }, timeoutMs, 10);
}

bool XDriver::WaitForFocusedControl(Window w, int id, int timeoutMs) {
    return WaitUntil(
        [&] {
            // The first control marked as focused decides the result; with none marked, polling
            // continues.
            for (const Control& c : Controls(w))
                if (c.focused) return c.id == id;
            return false;
        },
        timeoutMs, 10);
}

// With the focus set to PointerRoot, keys go to the window under the pointer, as can happen
// without a window manager. In that mode the pointer has to lie within w's rectangle.
bool XDriver::KeysReach(Window w) {
    if (HasFocus(w)) return true;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_dpy, &focus, &revert);
    if (focus != PointerRoot) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(m_dpy, Root(), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    Rect r;
    // The right and bottom edges are exclusive: a window at x 0 with width 100 covers 0 to 99.
    return Geometry(w, &r) && rx >= r.x && ry >= r.y && rx < r.x + r.width && ry < r.y + r.height;
}

bool XDriver::WaitForKeys(Window w, int timeoutMs) {
    return WaitUntil([&] { return KeysReach(w); }, timeoutMs, 10);
}

// On failure rect is left as it was.
bool XDriver::Geometry(Window w, Rect* rect) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(m_dpy, w, &a)) return false;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to root coordinates.
    if (!XTranslateCoordinates(m_dpy, w, Root(), 0, 0, &x, &y, &child)) return false;
    *rect = Rect{x, y, a.width, a.height};
    return true;
}

void XDriver::MoveTo(int rootX, int rootY) {
    XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), rootX, rootY, CurrentTime);
    // XSync waits until the server has handled the request, so a later step in the test does not
    // overtake it. The other input methods end the same way.
    XSync(m_dpy, False);
}

// The window's position is asked for at each call, since it may have moved; if that fails the
// pointer stays where it is.
void XDriver::MoveIn(Window w, int x, int y) {
    Rect r;
    if (!Geometry(w, &r)) return;
    MoveTo(r.x + x, r.y + y);
}

void XDriver::ButtonDown(unsigned button) {
    XTestFakeButtonEvent(m_dpy, button, True, CurrentTime);
    XSync(m_dpy, False);
}

void XDriver::ButtonUp(unsigned button) {
    XTestFakeButtonEvent(m_dpy, button, False, CurrentTime);
    XSync(m_dpy, False);
}

void XDriver::Click(unsigned button) {
    ButtonDown(button);
    ButtonUp(button);
}

// The events are sent without a sync in between, to keep the two clicks within an application's
// double-click time. With holdSecond the button stays down, and the caller must release it with
// ButtonUp.
void XDriver::DoubleClick(unsigned button, bool holdSecond) {
    XTestFakeButtonEvent(m_dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(m_dpy, button, False, CurrentTime);
    XTestFakeButtonEvent(m_dpy, button, True, CurrentTime);
    if (!holdSecond) XTestFakeButtonEvent(m_dpy, button, False, CurrentTime);
    XSync(m_dpy, False);
}

void XDriver::ClickIn(Window w, int x, int y, unsigned button) {
    MoveIn(w, x, y);
    Click(button);
}

void XDriver::ClickControl(Window w, const Control& c) {
    // Aims at the middle of the control: x 10 with width 100 gives 60. The control's coordinates
    // are relative to w.
    ClickIn(w, c.x + c.width / 2, c.y + c.height / 2);
}

// X reports a wheel step as a click of button 4 (up) or 5 (down).
void XDriver::Wheel(bool up) { Click(up ? 4 : 5); }

// The lookup gives a key code without its modifiers, so XK_A and XK_a press the same key; an
// upper-case letter needs Shift held as well. A keysym that is not on the keyboard map does
// nothing.
void XDriver::KeyDown(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(m_dpy, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XSync(m_dpy, False);
}

void XDriver::KeyUp(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(m_dpy, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    XSync(m_dpy, False);
}

// Shift goes down before the key and up after it, so both the press and the release of the key
// carry the modifier.
void XDriver::Key(unsigned long keysym, bool shift) {
    if (shift) KeyDown(XK_Shift_L);
    KeyDown(keysym);
    KeyUp(keysym);
    if (shift) KeyUp(XK_Shift_L);
}

// Types a character the keyboard layout lacks by binding it to an unused key code first. Returns
// false when there is no connection or no free code.
bool XDriver::KeyOffTheMap(unsigned long keysym) {
    if (!m_dpy) return false;
    KeyCode code = XKeysymToKeycode(m_dpy, keysym);
    if (code == 0) {
        int first = 0, last = 0, perCode = 0;
        XDisplayKeycodes(m_dpy, &first, &last);
        KeySym* map = XGetKeyboardMapping(m_dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
        // Searches from the highest code downwards and stops at the first one found.
        for (int k = last; k >= first && code == 0 && map; --k) {
            bool unused = true;
            // The map holds perCode entries for each code, starting at first; a code is free when
            // its whole row is NoSymbol.
            for (int i = 0; i < perCode; ++i) unused = unused && map[(k - first) * perCode + i] == NoSymbol;
            // Codes this object has already bound are excluded explicitly, whatever the fetched
            // map says about them.
            if (unused && std::find(m_spareKeyCodes.begin(), m_spareKeyCodes.end(), k) == m_spareKeyCodes.end())
                code = static_cast<KeyCode>(k);
        }
        if (map) XFree(map);
        if (code == 0) return false;
        KeySym sym = keysym;
        XChangeKeyboardMapping(m_dpy, code, 1, &sym, 1);
        // Remembered so that the destructor can clear the binding.
        m_spareKeyCodes.push_back(code);
        // The new binding must be in place on the server before the key is pressed.
        XSync(m_dpy, False);
    }
    XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
    XSync(m_dpy, False);
    return true;
}

// Sends the message a window manager sends when its close button is used. It is a request: the
// program decides what to do, so callers have to wait for the result.
void XDriver::RequestClose(Window w) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = AtomNamed("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(AtomNamed("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(m_dpy, w, False, NoEventMask, &ev);
    XSync(m_dpy, False);
}

// The image has the full size asked for, and parts beyond the screen stay black, so positions in
// it match positions in the rectangle. A rectangle wholly off the screen, or a failed capture,
// gives an empty image.
Image XDriver::CaptureRect(const Rect& want) {
    Image img;
    // Clip to the screen: XGetImage fails for areas outside the root window.
    int x0 = std::max(want.x, 0), y0 = std::max(want.y, 0);
    int x1 = std::min(want.x + want.width, ScreenWidth());
    int y1 = std::min(want.y + want.height, ScreenHeight());
    if (x1 <= x0 || y1 <= y0) return img;
    XImage* xi = XGetImage(m_dpy, Root(), x0, y0, static_cast<unsigned>(x1 - x0),
                           static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (!xi) return img;
    img.width = want.width;
    img.height = want.height;
    // The zero fill provides the black for areas the loops below do not reach.
    img.rgb.assign(static_cast<size_t>(img.width) * img.height * 3, 0);
    // On a screen whose default visual is not TrueColor (an 8-bit PseudoColor one) pixels are
    // colormap indices, looked up in the default colormap.
    Visual* visual = DefaultVisual(m_dpy, DefaultScreen(m_dpy));
    if (visual->c_class != TrueColor && visual->c_class != DirectColor) {
        // The whole colormap is fetched in one request instead of asking the server for every
        // pixel.
        const int entries = visual->map_entries;
        std::vector<XColor> table(static_cast<size_t>(std::max(entries, 1)));
        for (int i = 0; i < entries; ++i) table[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
        XQueryColors(m_dpy, DefaultColormap(m_dpy, DefaultScreen(m_dpy)), table.data(), entries);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const unsigned long p = XGetPixel(xi, x - x0, y - y0);
                // A pixel beyond the table has no known colour and stays black; the test also
                // guards the indexing below.
                if (p >= static_cast<unsigned long>(entries)) continue;
                // x and y are screen positions, so the rectangle's origin is subtracted. For a
                // rectangle starting at x -10, screen column 0 lands in image column 10.
                size_t i = (static_cast<size_t>(y - want.y) * img.width + (x - want.x)) * 3;
                // Colormap entries have 16 bits per channel; the upper eight are kept, so 0xFFFF
                // becomes 255.
                img.rgb[i] = static_cast<uint8_t>(table[p].red >> 8);
                img.rgb[i + 1] = static_cast<uint8_t>(table[p].green >> 8);
                img.rgb[i + 2] = static_cast<uint8_t>(table[p].blue >> 8);
            }
        }
        XDestroyImage(xi);
        return img;
    }
    // The layout is read from the image's own masks, so 16-bit and 24-bit screens both work.
    int rs, rb, gs, gb, bs, bb;
    MaskShift(xi->red_mask, &rs, &rb);
    MaskShift(xi->green_mask, &gs, &gb);
    MaskShift(xi->blue_mask, &bs, &bb);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            unsigned long p = XGetPixel(xi, x - x0, y - y0);
            size_t i = (static_cast<size_t>(y - want.y) * img.width + (x - want.x)) * 3;
            // The channel is isolated, moved down to bit 0 and then stretched to 8 bits.
            img.rgb[i] = static_cast<uint8_t>(To8((p & xi->red_mask) >> rs, rb));
            img.rgb[i + 1] = static_cast<uint8_t>(To8((p & xi->green_mask) >> gs, gb));
            img.rgb[i + 2] = static_cast<uint8_t>(To8((p & xi->blue_mask) >> bs, bb));
        }
    }
    XDestroyImage(xi);
    return img;
}

// The picture is taken from the screen, not from the window's own contents, so whatever covers the
// window shows up in it.
Image XDriver::Capture(Window w) {
    Rect r;
    if (!Geometry(w, &r)) return Image{};
    return CaptureRect(r);
}

// ---------------------------------------------------------------------------------------------
// ViewerProcess

ViewerProcess::~ViewerProcess() { Reset(); }

// Returns the object to its initial state, ready for another Start. The process is ended first, so
// that it cannot write into the folder while it is being deleted. A non-empty E2E_KEEP_WORKDIR
// leaves the folder in place.
void ViewerProcess::Reset() {
    Kill();
    const char* keep = std::getenv("E2E_KEEP_WORKDIR");
    if (!m_workDir.empty() && !(keep && *keep)) {
        std::error_code ec;
        fs::remove_all(m_workDir, ec);
    }
    m_workDir.clear();
    m_pid = -1;
    m_bExited = false;
    m_nExitCode = -1;
    m_error.clear();
}

// Prepares a fresh folder, then starts the program in it. Earlier state is not cleared here, so
// call Reset before starting again on the same object. After a failure m_error holds the reason,
// and the folder stays until Reset.
bool ViewerProcess::Start(const std::string& binary, const std::string& demoDir,
                          const Options& options) {
    char tmpl[] = "/tmp/msaaviewer-e2e.XXXXXX";
    // mkdtemp writes the unique name into tmpl, hence the local array.
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return false;
    }
    m_workDir = tmpl;
    std::error_code ec;
    if (options.copyDemo) {
        fs::copy(fs::path(demoDir) / "3DS", fs::path(m_workDir) / "3DS", fs::copy_options::recursive,
                 ec);
        if (ec) {
            m_error = "cannot copy " + demoDir + "/3DS: " + ec.message();
            return false;
        }
    }
    for (const auto& c : options.copies) {
        fs::path dst = fs::path(m_workDir) / c.second;
        // An error from creating the folder is overwritten by the next call, but the copy into a
        // missing folder then fails and is reported.
        fs::create_directories(dst.parent_path(), ec);
        fs::copy_file(c.first, dst, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            m_error = "cannot copy " + c.first + ": " + ec.message();
            return false;
        }
    }
    // Written after the copies, so a file given here replaces a copied one at the same path.
    for (const auto& f : options.files) {
        fs::path dst = fs::path(m_workDir) / f.relativePath;
        fs::create_directories(dst.parent_path(), ec);
        std::ofstream out(dst, std::ios::binary);
        out.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
        if (!out) {
            m_error = "cannot write " + dst.string();
            return false;
        }
    }
    std::string log = m_workDir + "/viewer.log";
    pid_t pid = fork();
    if (pid < 0) {
        m_error = "fork failed";
        return false;
    }
    if (pid == 0) {
        // The child: the working directory, no stdin, output into the log, then the viewer.
        if (chdir(m_workDir.c_str()) != 0) _exit(126);
        int in = open("/dev/null", O_RDONLY);
        // Truncated at each start; standard output and standard error both go here, and Output
        // reads it back.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0) dup2(in, 0);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // By convention the first argument is the program itself. execv wants non-const pointers
        // but does not change the strings.
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // Returns only on failure. The working directory has changed by now, so a relative binary
        // path is looked up from the new folder.
        execv(binary.c_str(), argv.data());
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the test program. Start has already reported success by then, so a program that could
        // not be started shows up as exit code 127.
        _exit(127);
    }
    m_pid = pid;
    return true;
}

// Besides answering, this collects the exit status. A process can be waited for once, so the
// result is stored and later calls return early.
bool ViewerProcess::Running() {
    if (m_pid <= 0 || m_bExited) return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_bExited = true;
        // Death by a signal is reported the way a shell does it: signal 11 gives 139.
        m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // Zero means the child is still running; an error from waitpid counts as not running, without
    // setting m_bExited.
    return r == 0;
}

bool ViewerProcess::WaitExit(int timeoutMs, int* exitCode) {
    bool ended = WaitUntil([&] { return !Running(); }, timeoutMs, 10);
    if (ended && exitCode) *exitCode = m_nExitCode;
    // A process that was never started is also "not running", and m_bExited keeps that from
    // passing as an exit.
    return ended && m_bExited;
}

// Does nothing if the process has already ended, so its real exit code is kept. Otherwise it
// blocks until the killed child is collected, leaving no zombie, and records 128 + 9 = 137.
void ViewerProcess::Kill() {
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_bExited = true;
        m_nExitCode = 128 + SIGKILL;
    }
}

// Returns what has been logged so far, also while the program is still running; output it still
// buffers is not included. Without a log file the result is empty, so read it before Reset.
std::string ViewerProcess::Output() const {
    std::ifstream in(m_workDir + "/viewer.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace xdriver
