// Drives the layer's modal windows (dialogs, message boxes) from a second thread with its own X
// connection, as a user would: finds a window by its UTF-8 title, waits for it to take the focus,
// types keys and clicks buttons with XTest, reads properties and pixels back.
#pragma once

// NOTE: gtest comes before the X headers, whose macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace modal_test {

// One control as the window's _MSAAVIEWER_CONTROLS property lists it.
struct ControlInfo {
    int id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool checked = false;
    bool focused = false;
    std::string text;
};

// An RGB screenshot of a window.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    void Pixel(int x, int y, int* r, int* g, int* b) const {
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        *r = rgb[i];
        *g = rgb[i + 1];
        *b = rgb[i + 2];
    }
    // Pixels in a rectangle darker than mid grey (text, radio dots, borders).
    int DarkPixels(int x0, int y0, int w, int h) const {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                int r, g, b;
                Pixel(x, y, &r, &g, &b);
                if (r + g + b < 3 * 100) ++count;
            }
        return count;
    }
};

class Driver {
public:
    Driver() : m_dpy(XOpenDisplay(nullptr)) {}
    ~Driver() {
        if (m_dpy) XCloseDisplay(m_dpy);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    Display* dpy() const { return m_dpy; }

    // A UTF8_STRING (or other 8-bit) property of a window; empty when missing.
    std::string Property(Window w, const char* name) const {
        Atom atom = XInternAtom(m_dpy, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(m_dpy, w, atom, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data) {
            if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return out;
    }

    // A 32-bit property as a list of values.
    std::vector<long> Property32(Window w, const char* name) const {
        Atom atom = XInternAtom(m_dpy, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(m_dpy, w, atom, 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success && data) {
            if (format == 32) {
                long* values = reinterpret_cast<long*>(data);
                out.assign(values, values + count);
            }
            XFree(data);
        }
        return out;
    }

    // Whether a window is still one of the root's children (asked without risking an X error).
    bool Exists(Window w) const {
        Window root = DefaultRootWindow(m_dpy), parent = 0, *children = nullptr;
        unsigned int n = 0;
        bool found = false;
        if (XQueryTree(m_dpy, root, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; ++i) found = found || children[i] == w;
            if (children) XFree(children);
        }
        return found;
    }

    Atom AtomOf(const char* name) const { return XInternAtom(m_dpy, name, False); }

    // The top-level window of this process (_NET_WM_PID) with this _NET_WM_NAME, waiting up to
    // `seconds`; 0 when none appeared.
    Window WaitForWindow(const std::string& titleUtf8, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            Window root = DefaultRootWindow(m_dpy), parent = 0, *children = nullptr;
            unsigned int n = 0;
            Window found = 0;
            if (XQueryTree(m_dpy, root, &root, &parent, &children, &n)) {
                for (unsigned i = 0; i < n && !found; ++i) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(m_dpy, children[i], &a) && a.map_state == IsViewable &&
                        Property(children[i], "_NET_WM_NAME") == titleUtf8 &&
                        Property32(children[i], "_NET_WM_PID") == std::vector<long>{static_cast<long>(getpid())})
                        found = children[i];
                }
                if (children) XFree(children);
            }
            if (found) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // Waits until the window holds the input focus.
    bool WaitForFocus(Window w, double seconds = 10) {
        return WaitUntil([&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_dpy, &focus, &revert);
            return focus == w;
        }, seconds);
    }

    // Polls a condition with a deadline.
    bool WaitUntil(const std::function<bool()>& condition, double seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    // Presses and releases a key, with Shift held when asked.
    void Key(KeySym sym, bool shift = false) {
        KeyCode shiftCode = XKeysymToKeycode(m_dpy, XK_Shift_L);
        KeyCode code = XKeysymToKeycode(m_dpy, sym);
        if (shift) XTestFakeKeyEvent(m_dpy, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(m_dpy, shiftCode, False, CurrentTime);
        XSync(m_dpy, False);
    }

    // Moves the pointer to a window position.
    void MoveTo(Window w, int x, int y) {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(m_dpy, DefaultScreen(m_dpy), rx, ry, CurrentTime);
        XSync(m_dpy, False);
    }
    void Button(bool press) {
        XTestFakeButtonEvent(m_dpy, 1, press ? True : False, CurrentTime);
        XSync(m_dpy, False);
    }
    // A left click at a window position.
    void Click(Window w, int x, int y) {
        MoveTo(w, x, y);
        Button(true);
        Button(false);
    }
    // A left click in the middle of a control.
    void ClickControl(Window w, const ControlInfo& c) { Click(w, c.x + c.w / 2, c.y + c.h / 2); }

    // Asks the window to close as a window manager's close box does.
    void SendClose(Window w) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = AtomOf("WM_PROTOCOLS");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_dpy, w, False, NoEventMask, &ev);
        XSync(m_dpy, False);
    }

    // The controls the window lists, in template order.
    std::vector<ControlInfo> Controls(Window w) const {
        std::vector<ControlInfo> out;
        std::istringstream in(Property(w, "_MSAAVIEWER_CONTROLS"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            ControlInfo c;
            int checked = 0, focused = 0;
            fields >> c.id >> c.x >> c.y >> c.w >> c.h >> checked >> focused;
            std::getline(fields, c.text);
            if (!c.text.empty() && c.text[0] == ' ') c.text.erase(0, 1);
            c.checked = checked != 0;
            c.focused = focused != 0;
            out.push_back(c);
        }
        return out;
    }
    ControlInfo Control(Window w, int id) const {
        for (const ControlInfo& c : Controls(w))
            if (c.id == id) return c;
        ADD_FAILURE() << "no control " << id;
        return ControlInfo{};
    }
    // Waits until a control shows the focus (the window repaints after each key it handles).
    bool WaitForFocusedControl(Window w, int id, double seconds = 5) {
        return WaitUntil([&] {
            for (const ControlInfo& c : Controls(w))
                if (c.focused) return c.id == id;
            return false;
        }, seconds);
    }

    // Position and size of a window in root coordinates.
    void Geometry(Window w, int* x, int* y, int* width, int* height) const {
        XWindowAttributes a;
        XGetWindowAttributes(m_dpy, w, &a);
        Window child = 0;
        XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, x, y, &child);
        *width = a.width;
        *height = a.height;
    }

    // What the window shows.
    Shot Grab(Window w) const {
        Shot shot;
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_dpy, w, &a)) return shot;
        XImage* image = XGetImage(m_dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image) return shot;
        shot.width = a.width;
        shot.height = a.height;
        shot.rgb.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 3);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
                shot.rgb[i] = static_cast<unsigned char>((p & image->red_mask) >> 16);
                shot.rgb[i + 1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
                shot.rgb[i + 2] = static_cast<unsigned char>(p & image->blue_mask);
            }
        XDestroyImage(image);
        return shot;
    }

private:
    Display* m_dpy;
};

// Runs the modal call on this thread and `script` on a driver thread that first finds the window
// titled `titleUtf8` and waits for its focus; returns what the modal call returned. When the
// window never appears the process ends (a modal loop nobody answers would hang the run); when
// the script leaves the window open, it is destroyed after a grace period so the call returns.
template <typename Modal>
auto RunDriven(Modal modal, const std::string& titleUtf8, const std::function<void(Driver&, Window)>& script)
    -> decltype(modal()) {
    std::thread driver([titleUtf8, script] {
        Driver d;
        if (!d.dpy()) {
            std::fprintf(stderr, "driver: no display\n");
            std::_Exit(2);
        }
        Window w = d.WaitForWindow(titleUtf8);
        if (!w || !d.WaitForFocus(w)) {
            std::fprintf(stderr, "driver: window \"%s\" did not appear or take the focus\n", titleUtf8.c_str());
            std::_Exit(3);
        }
        script(d, w);
        if (!d.WaitUntil([&] { return !d.Exists(w); }, 5)) {
            ADD_FAILURE() << "the window stayed open after the script";
            XDestroyWindow(d.dpy(), w);
            XSync(d.dpy(), False);
        }
    });
    auto result = modal();
    driver.join();
    return result;
}

}  // namespace modal_test
