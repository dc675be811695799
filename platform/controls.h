// A tiny toolkit for the layer's own windows (dialogs and message boxes): static texts, push
// buttons and auto radio buttons, each with its state, its drawing and its place in the keyboard
// order; plus the window-side helpers those windows share. Only the layer includes this.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform_internal.h"
#include "xft_text.h"

enum class ControlKind { Static, PushButton, RadioButton };

// One control: what the template or the message box gives it, and its state.
struct Control {
    ControlKind kind = ControlKind::Static;
    int id = 0;
    DWORD style = 0;       // WS_GROUP, WS_TABSTOP, BS_*, SS_*
    RECT rect{};           // pixels, in the owner window's client area
    std::string text;      // code page 936
    bool checked = false;  // radio buttons
    bool focused = false;
    bool pressed = false;  // mouse button held down on it, pointer inside
    HWND hwnd = nullptr;   // the control's window record, when it has one (dialogs)
};

// The kind a template's class name and style give: "STATIC" is a static text, "BUTTON" with
// BS_AUTORADIOBUTTON a radio button, any other "BUTTON" a push button.
ControlKind ToolkitKindFromClass(const char* className, DWORD style);

// ---- Keyboard order over a window's controls, in template order ----

// Whether a control can take the focus (buttons; static texts cannot).
bool ToolkitTakesFocus(const Control& control);
// The next tab stop after (or, backwards, before) index `from` (-1 starts before the first),
// wrapping around. Consecutive radio buttons of one group are one stop: the checked one, or the
// first of them when none is checked. -1 when there is no tab stop.
int ToolkitNextTabStop(const std::vector<Control>& controls, int from, bool backwards);
// The first and one-past-last index of the group of control `index`: a group starts at a WS_GROUP
// control (or the first control) and runs until the next WS_GROUP control.
void ToolkitGroupBounds(const std::vector<Control>& controls, int index, int* first, int* last);
// The next focusable control of `index`'s group in the arrow direction, wrapping; `index` itself
// when it is the only one.
int ToolkitNextInGroup(const std::vector<Control>& controls, int index, bool backwards);
// The control under a point, or -1.
int ToolkitHitTest(const std::vector<Control>& controls, int x, int y);
// Checks radio button `index` and unchecks the other radio buttons of its group.
void ToolkitCheckRadio(std::vector<Control>& controls, int index);
// Moves the focus flag to `index` (-1: none).
void ToolkitSetFocus(std::vector<Control>& controls, int index);
// Index of the focused control, or -1.
int ToolkitFocused(const std::vector<Control>& controls);

// ---- Drawing ----

// What the drawing calls draw with: a back-buffer pixmap, its GC and Xft draw, the font.
struct ControlPainter {
    Display* dpy = nullptr;
    Drawable drawable = 0;
    GC gc = nullptr;
    XftDraw* xft = nullptr;
    XftFont* font = nullptr;
};

const unsigned kDialogFaceColour = 0xF0F0F0;
const unsigned kTextColour = 0x000000;

// The pixel of a 0xRRGGBB colour on the default visual.
unsigned long ToolkitPixelOfColour(unsigned rgb);
void ToolkitFillRect(const ControlPainter& p, const RECT& r, unsigned rgb);
void ToolkitFrameRect(const ControlPainter& p, const RECT& r, unsigned rgb);
// Text drawn left-aligned from the top of a rectangle, wrapped to its width, clipped to it.
void ToolkitDrawTextInRect(const ControlPainter& p, const RECT& r, const std::string& utf8, unsigned rgb);
// Draws one control.
void ToolkitDrawControl(const ControlPainter& p, const Control& control);

// ---- The layer's own top-level windows (dialogs, message boxes) ----

// A top-level X window with a back buffer; the window's content is the back buffer, copied on
// Expose and after each repaint.
struct ModalWindow {
    Window xwin = 0;
    Pixmap back = 0;
    GC gc = nullptr;
    XftDraw* xft = nullptr;
    int width = 0;
    int height = 0;

    // Creates the window, hidden, at a root position, set up as a dialog (PlatformSetUpTopLevel:
    // title, dialog type, transient for the owner (0: none), fixed size, WM_DELETE_WINDOW, the
    // icon, and, when borderless, no decorations). Registers it as one of the program's top-level
    // windows.
    bool Create(Window owner, int x, int y, int w, int h, const std::string& titleUtf8, bool borderless);
    // Unregisters and destroys the window and its buffer.
    void Destroy();
    // A painter on the back buffer.
    ControlPainter Painter(XftFont* font) const;
    // Copies the back buffer to the window.
    void Present() const;
    // Sets a UTF8_STRING property of the window.
    void SetUtf8Property(Atom property, const std::string& value) const;
    // Whether an event is the window manager's close request for this window.
    bool IsCloseRequest(const XEvent& event) const;
};

// Position that centres a w x h window over the owner's window, or on the screen when there is
// no owner window; kept on the screen.
void ToolkitCentreWindow(Window owner, int w, int h, int* x, int* y);

// ---- The modal event handler of dialogs and message boxes ----

// What one event of a modal window comes to for the dialog or message box that shows it.
struct ModalOutcome {
    enum class Kind { Nothing, Clicked, Key, Close, Destroyed };
    Kind kind = Kind::Nothing;
    int control = -1;     // Clicked: index of the control clicked
    UINT key = 0;         // Key: the virtual-key code, from the layer's one key table
    bool shift = false;   // Key: Shift was held
    bool redraw = false;  // the controls' look changed (a press shown or undone, the focus moved)
};

// Turns the X events of one modal window into outcomes over its controls. Exposure is answered
// from the back buffer. A left press on a control that takes the focus focuses it and shows it
// pressed; while the button is held the control shows pressed only with the pointer over it; the
// release over it clicks it. A key press gives its virtual-key code (keys without one give
// nothing); the window manager's close request and the window's destruction from outside are
// reported as such.
struct ModalEventHandler {
    int pressed = -1;  // the control held down by the left button, or -1

    // Waits for the next event of the window (see ToolkitNextModalEvent) and handles it.
    ModalOutcome Next(const ModalWindow& win, std::vector<Control>& controls);
    // Handles one event of the window.
    ModalOutcome Handle(const ModalWindow& win, std::vector<Control>& controls, XEvent& event);
};

// Waits for the next X event. Events of other windows are handed to the window code (the frame
// and others keep getting theirs); focus changes of `own` are handed to it too, so that the
// program's activation is tracked. Returns with an event of `own`.
void ToolkitNextModalEvent(Window own, XEvent* event);

// Text of the controls as a property for tests: one line per control,
// "id x y w h checked focused text".
std::string ToolkitDescribeControls(const std::vector<Control>& controls);
