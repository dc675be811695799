// The X driver of the tests: finds windows by title, sends keys and mouse input through XTest,
// reads titles, texts, controls and pictures back and closes windows as a window manager does,
// from a test process of its own (the end-to-end tests, which also start the real viewer in a
// working directory of its own and collect its exit status) or from a second thread beside the
// layer's own connection (the modal-window tests).
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xdriver {

// A rectangle in root-window (screen) coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// One control of a dialog or message box as the layer lists it (_MSAAVIEWER_CONTROLS).
struct Control {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // pixels inside the window
    bool checked = false;
    bool focused = false;
    std::string text;  // UTF-8
};

// A picture read back from the screen: 8-bit RGB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixel at (x, y); black outside the picture.
    Rgb At(int x, int y) const;
    // Pixels of the rectangle (clipped to the picture) darker than mid grey: text, borders, dots.
    int DarkPixels(int x0, int y0, int w, int h) const;
    // Writes the picture as a PNG file (for looking at failures); false on error.
    bool SavePng(const std::string& path) const;
};

// Calls cond every pollMs until it returns true or timeoutMs have passed; true when it held.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, int pollMs = 10);

// The tests' own connection to the X server named by DISPLAY.
class XDriver {
public:
    // Xlib's error handler is one for the whole process. A test process of its own ignores the
    // errors of windows that vanish while it looks at them (Xlib's default handler exits); beside
    // the layer in the same process the layer's handler stays, so that its error traps still see
    // their errors, and the driver's requests there are made so as not to fail.
    enum class Errors { KeepProcessHandler, IgnoreInThisProcess };
    explicit XDriver(Errors errors = Errors::KeepProcessHandler);
    ~XDriver();
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    // True when the display opened and has the XTest extension.
    bool Ok() const { return m_dpy != nullptr && m_bXTest; }
    // Why Ok() is false.
    const std::string& Error() const { return m_error; }
    Display* Dpy() const { return m_dpy; }
    Atom AtomNamed(const char* name);
    Window Root() const;
    int ScreenWidth() const;
    int ScreenHeight() const;

    // Every window below the root (a window manager's frames included) that carries a title.
    std::vector<Window> TitledWindows();
    // The title in UTF-8: _NET_WM_NAME when set, otherwise WM_NAME; empty when neither is set.
    std::string Title(Window w);
    // A UTF8_STRING (or STRING) property as bytes; empty when the window lacks it.
    std::string StringProperty(Window w, const char* atomName);
    // A property of 32-bit items (CARDINAL, ATOM, or a window manager's hint record) as longs.
    std::vector<long> LongProperty(Window w, const char* atomName);
    // The text of a message box (the _MSAAVIEWER_TEXT property, UTF-8).
    std::string MessageText(Window w) { return StringProperty(w, "_MSAAVIEWER_TEXT"); }
    // The controls listed by the window's _MSAAVIEWER_CONTROLS property (empty without it).
    std::vector<Control> Controls(Window w);
    // The process id in _NET_WM_PID; 0 when the window does not carry it.
    long WindowPid(Window w);
    bool IsMapped(Window w);
    // Whether w is still in the window tree (asked without a request on w that could fail).
    bool Exists(Window w);
    // Waits for a viewable window whose title equals utf8Title (or begins with it when prefix is
    // true) and, when pid is not 0, that belongs to that process (windows without _NET_WM_PID are
    // accepted); 0 when none appeared before the deadline.
    Window WaitForWindow(const std::string& utf8Title, int timeoutMs, bool prefix = false, long pid = 0);
    // Waits until w is gone or no longer viewable.
    bool WaitForWindowGone(Window w, int timeoutMs);
    // Waits until the title of w satisfies pred; the last title read is stored in *last.
    bool WaitForTitle(Window w, const std::function<bool(const std::string&)>& pred, int timeoutMs,
                      std::string* last = nullptr);
    // True when the keyboard focus is on w or on one of its descendants.
    bool HasFocus(Window w);
    // Waits until HasFocus(w).
    bool WaitForFocus(Window w, int timeoutMs);
    // Waits until the control with this id is the one the window lists as focused.
    bool WaitForFocusedControl(Window w, int id, int timeoutMs);
    // True when key presses reach w: the focus is on w, or the focus follows the pointer
    // (PointerRoot) and the pointer is inside w.
    bool KeysReach(Window w);
    bool WaitForKeys(Window w, int timeoutMs);
    // The window's area in root coordinates (its inside, without any window-manager frame).
    bool Geometry(Window w, Rect* rect);

    // Synthetic input through XTest; every call ends with XSync.
    void MoveTo(int rootX, int rootY);
    void MoveIn(Window w, int x, int y);
    void ButtonDown(unsigned button);
    void ButtonUp(unsigned button);
    void Click(unsigned button);
    // Two presses of the button in one request batch, so the server stamps them milliseconds
    // apart (a double click however busy the machine); the second stays held when holdSecond.
    void DoubleClick(unsigned button, bool holdSecond = false);
    void ClickIn(Window w, int x, int y, unsigned button = 1);
    // A left click in the middle of a control of w.
    void ClickControl(Window w, const Control& c);
    // One wheel notch: away from the user (button 4) when up, towards (button 5) otherwise.
    void Wheel(bool up);
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    // Presses and releases a key (with Shift held when shift is true).
    void Key(unsigned long keysym, bool shift = false);
    // Presses and releases a key that the keyboard map has no key code for (keypad Tab and Space
    // on a common layout): a spare key code is given the symbol and left mapped, as the program may
    // read the map only when it handles the press; the destructor clears it again. False when no
    // key code is spare.
    bool KeyOffTheMap(unsigned long keysym);

    // The X server's clock (the one that stamps input events), in milliseconds.
    Time ServerTime();
    // Waits until the server's clock has passed since + ms: input sent after it is that much later.
    bool WaitServerTimePast(Time since, unsigned ms, int timeoutMs);

    // Asks w to close as a window manager does: a WM_DELETE_WINDOW client message.
    void RequestClose(Window w);

    // The picture the screen shows inside w (read from the root, so child windows such as a
    // GL surface are included), in colours on any visual (colormap indices looked up); empty when
    // w is not on screen.
    Image Capture(Window w);
    Image CaptureRect(const Rect& r);

private:
    void CollectTitled(Window w, int depth, std::vector<Window>* out);

    Display* m_dpy = nullptr;
    Window m_clockWindow = 0;  // an unmapped window whose property changes read the server's clock
    bool m_bXTest = false;
    std::string m_error;
    std::vector<int> m_spareKeyCodes;  // key codes that KeyOffTheMap gave a symbol
};

// The viewer binary running in a temporary working directory of its own.
class ViewerProcess {
public:
    // A file to place in the working directory before start: relative path and content.
    struct File {
        std::string relativePath;
        std::string content;
    };
    struct Options {
        bool copyDemo = false;                                   // copy the demo's 3DS/ folder
        std::vector<std::pair<std::string, std::string>> copies;  // (source path, relative path)
        std::vector<File> files;                                  // files written as given
        std::vector<std::string> args;                            // command-line arguments
    };

    ViewerProcess() = default;
    ~ViewerProcess();
    ViewerProcess(const ViewerProcess&) = delete;
    ViewerProcess& operator=(const ViewerProcess&) = delete;

    // Prepares the working directory and starts binary in it; false (with Error()) on failure.
    bool Start(const std::string& binary, const std::string& demoDir, const Options& options);
    // Waits for the process to end; true when it did, with its exit code in *exitCode (128 + the
    // signal number when a signal ended it).
    bool WaitExit(int timeoutMs, int* exitCode);
    bool Running();
    // Ends the process with SIGKILL and reaps it.
    void Kill();
    // Kills the process, removes the working directory and makes the object ready for Start.
    void Reset();

    const std::string& WorkDir() const { return m_workDir; }
    long Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }
    // What the program wrote to stdout and stderr so far.
    std::string Output() const;

private:
    pid_t m_pid = -1;
    bool m_bExited = false;
    int m_nExitCode = -1;
    std::string m_workDir;
    std::string m_error;
};

// Where pictures of failing tests are saved: $E2E_SHOTS_DIR, or /tmp/msaaviewer-e2e-shots.
std::string ShotsDir();

}  // namespace xdriver
