// The toolkit of the layer's own windows: control kinds, keyboard order, drawing, and the
// top-level window that dialogs and message boxes are drawn in.
#include "controls.h"

#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cstring>

#include "text.h"
#include "toplevel.h"

namespace {

// These are 0xRRGGBB values, not X pixels; ToolkitPixelOfColour converts them for the default
// visual on each drawing call.
const unsigned kButtonFace = 0xE1E1E1;
const unsigned kButtonPressedFace = 0xCCE4F7;
const unsigned kButtonBorder = 0xADADAD;
const unsigned kFocusBorder = 0x0078D7;
const unsigned kRadioBorder = 0x333333;
const unsigned kRadioFill = 0xFFFFFF;
const unsigned kRadioDot = 0x202020;

// Start of the run of consecutive radio buttons of one group that control i belongs to.
int RadioRunStart(const std::vector<Control>& controls, int i) {
    // Walks back while the current control is a radio button without WS_GROUP and its predecessor
    // is also a radio button. With a static text at 0, radio buttons at 1 to 3 and WS_GROUP on 1,
    // index 3 goes back to 1 and stops there, because WS_GROUP marks the first of a run. An index
    // that is not a radio button comes back unchanged.
    while (i > 0 && controls[static_cast<size_t>(i)].kind == ControlKind::RadioButton &&
           !(controls[static_cast<size_t>(i)].style & WS_GROUP) &&
           controls[static_cast<size_t>(i - 1)].kind == ControlKind::RadioButton) {
        --i;
    }
    return i;
}

// One past the end of that run.
int RadioRunEnd(const std::vector<Control>& controls, int i) {
    int n = static_cast<int>(controls.size());
    // Only the following controls are tested, not i itself, so i must already belong to the run. A
    // radio button with WS_GROUP ends it, since that one opens the next run.
    while (i + 1 < n && controls[static_cast<size_t>(i + 1)].kind == ControlKind::RadioButton &&
           !(controls[static_cast<size_t>(i + 1)].style & WS_GROUP)) {
        ++i;
    }
    return i + 1;
}

// Draws a dotted focus rectangle.
void ToolkitDrawFocusRect(const ControlPainter& p, const RECT& r) {
    // XDrawRectangle covers one pixel more than the width and height passed, hence the minus one
    // below. This test keeps those differences positive before they become unsigned.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(0x000000));
    // LineOnOffDash paints only the "on" dashes, here one pixel on and one off, so the background
    // shows through the gaps.
    XSetLineAttributes(p.dpy, p.gc, 1, LineOnOffDash, CapButt, JoinMiter);
    char dashes[2] = {1, 1};
    XSetDashes(p.dpy, p.gc, 0, dashes, 2);
    XDrawRectangle(p.dpy, p.drawable, p.gc, static_cast<int>(r.left), static_cast<int>(r.top),
                   static_cast<unsigned>(r.right - r.left - 1), static_cast<unsigned>(r.bottom - r.top - 1));
    // The GC is shared with the later drawing calls; without this reset, the next button borders
    // and radio circles would come out dotted.
    XSetLineAttributes(p.dpy, p.gc, 1, LineSolid, CapButt, JoinMiter);
}

// Draws one line of text centred in a rectangle (push buttons).
void DrawCentredText(const ControlPainter& p, const RECT& r, const std::string& utf8, unsigned rgb) {
    int width = PlatformTextWidth(p.font, utf8);
    int ascent = PlatformFontAscent(p.font);
    int height = ascent + PlatformFontDescent(p.font);
    int x = static_cast<int>(r.left) + (static_cast<int>(r.right - r.left) - width) / 2;
    // Xft places text by its baseline, so the ascent is added to the centred top. In a rectangle
    // 24 high with ascent 11 and descent 3, the text box is 14 high, starts 5 down and has its
    // baseline at 16.
    int y = static_cast<int>(r.top) + (static_cast<int>(r.bottom - r.top) - height) / 2 + ascent;
    PlatformDrawText(p.xft, p.font, rgb, x, y, utf8);
}

// A push button: face, border (accented when focused), centred label, focus rectangle.
void DrawPushButton(const ControlPainter& p, const Control& c) {
    // Later steps paint over earlier ones, so the order is face, border, label, focus rectangle.
    ToolkitFillRect(p, c.rect, c.pressed ? kButtonPressedFace : kButtonFace);
    ToolkitFrameRect(p, c.rect, c.focused ? kFocusBorder : kButtonBorder);
    DrawCentredText(p, c.rect, CodePageToUtf8(c.text.c_str()), kTextColour);
    if (c.focused) {
        // The inset of 3 keeps the dotted rectangle clear of the one-pixel border.
        RECT inner = {c.rect.left + 3, c.rect.top + 3, c.rect.right - 3, c.rect.bottom - 3};
        ToolkitDrawFocusRect(p, inner);
    }
}

// A radio button: circle (with a dot when checked) and its label, framed when focused.
void DrawRadioButton(const ControlPainter& p, const Control& c) {
    int h = static_cast<int>(c.rect.bottom - c.rect.top);
    // The diameter follows the control's height but stays between 7 and 13: a height of 20 gives
    // 13, a height of 8 gives 7. The lower limit leaves the dot below at least one pixel.
    int d = std::min(13, std::max(7, h - 2));
    int cx = static_cast<int>(c.rect.left);
    int cy = static_cast<int>(c.rect.top) + (h - d) / 2;
    XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(c.pressed ? kButtonPressedFace : kRadioFill));
    XFillArc(p.dpy, p.drawable, p.gc, cx, cy, static_cast<unsigned>(d), static_cast<unsigned>(d), 0, 360 * 64);
    XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(kRadioBorder));
    // An arc outline extends one pixel beyond the size given, so d - 1 keeps the ring on the edge
    // of the filled disc.
    XDrawArc(p.dpy, p.drawable, p.gc, cx, cy, static_cast<unsigned>(d - 1), static_cast<unsigned>(d - 1), 0,
             360 * 64);
    if (c.checked) {
        // Three pixels stay free on each side of the dot: a 13-pixel circle gets a dot of 7, a
        // 7-pixel circle a dot of 1.
        int dot = d - 6;
        XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(kRadioDot));
        XFillArc(p.dpy, p.drawable, p.gc, cx + 3, cy + 3, static_cast<unsigned>(dot),
                 static_cast<unsigned>(dot), 0, 360 * 64);
    }
    std::string utf8 = CodePageToUtf8(c.text.c_str());
    int ascent = PlatformFontAscent(p.font);
    int textHeight = ascent + PlatformFontDescent(p.font);
    int tx = cx + d + 5;
    int ty = static_cast<int>(c.rect.top) + (h - textHeight) / 2;
    PlatformDrawText(p.xft, p.font, kTextColour, tx, ty + ascent, utf8);
    if (c.focused) {
        int tw = PlatformTextWidth(p.font, utf8);
        RECT focus = {tx - 2, ty - 1, tx + tw + 2, ty + textHeight + 1};
        // Long labels and tall fonts could push the frame outside the control, so three sides are
        // cut back to it. The left side needs no limit, as tx lies to the right of the circle.
        focus.right = std::min(focus.right, c.rect.right);
        focus.top = std::max(focus.top, c.rect.top);
        focus.bottom = std::min(focus.bottom, c.rect.bottom);
        ToolkitDrawFocusRect(p, focus);
    }
}

}  // namespace

// The kind of a template control.
ControlKind ToolkitKindFromClass(const char* className, DWORD style) {
    if (className && strcasecmp(className, "BUTTON") == 0) {
        // The low four style bits hold the button type, so the mask removes flags such as
        // WS_TABSTOP and WS_GROUP before the comparison. A null class name, or one other than
        // BUTTON in any letter case, falls through to a static text.
        return (style & 0xF) == BS_AUTORADIOBUTTON ? ControlKind::RadioButton : ControlKind::PushButton;
    }
    return ControlKind::Static;
}

// Buttons take the focus; static texts do not.
bool ToolkitTakesFocus(const Control& control) { return control.kind != ControlKind::Static; }

// The next tab stop in the keyboard order.
int ToolkitNextTabStop(const std::vector<Control>& controls, int from, bool backwards) {
    int n = static_cast<int>(controls.size());
    if (n == 0) return -1;
    // Without a valid start, the base lies just outside the list, so that step 1 reaches an end of
    // it: with 5 controls, -1 + 1 gives 0 going forwards and 5 - 1 gives 4 going backwards.
    int base = from >= 0 && from < n ? from : (backwards ? n : -1);
    int fromRunStart = -1, fromRunEnd = -1;
    if (from >= 0 && from < n && controls[static_cast<size_t>(from)].kind == ControlKind::RadioButton) {
        fromRunStart = RadioRunStart(controls, from);
        fromRunEnd = RadioRunEnd(controls, from);
    }
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // modulo: from 0 backwards among 5, -1 becomes 4. With a valid start, step n comes back to
        // `from` itself.
        int i = ((base + (backwards ? -step : step)) % n + n) % n;
        const Control& c = controls[static_cast<size_t>(i)];
        if (!ToolkitTakesFocus(c) || !(c.style & WS_TABSTOP)) continue;
        if (c.kind != ControlKind::RadioButton) return i;
        // Tab must leave a radio run as a whole, so its other members are passed over. The last
        // step is exempt, so that a run that is the only tab stop is still found after a full
        // round.
        if (i >= fromRunStart && i < fromRunEnd && step < n) continue;  // the same stop as `from`
        int start = RadioRunStart(controls, i), end = RadioRunEnd(controls, i);
        // The checked button stands for the run even if it lacks WS_TABSTOP itself; it is enough
        // that the search met another member that has it.
        for (int k = start; k < end; ++k) {
            if (controls[static_cast<size_t>(k)].checked) return k;
        }
        // With none checked, the search restarts at the beginning of the run, so Tab and Shift+Tab
        // enter it at the same button, although going backwards meets its last member first.
        for (int k = start; k < end; ++k) {
            if (controls[static_cast<size_t>(k)].style & WS_TABSTOP) return k;
        }
        return i;
    }
    // Reached when no control is a tab stop: a valid `from` keeps its place, and only an invalid
    // one gives -1.
    return from >= 0 && from < n ? from : -1;
}

// The bounds of a control's group.
void ToolkitGroupBounds(const std::vector<Control>& controls, int index, int* first, int* last) {
    int n = static_cast<int>(controls.size());
    // The index must be valid, as it is not checked here. The end search starts one past it, so a
    // control with WS_GROUP stays in the group it opens. With WS_GROUP on 1 and 4, index 2 gives
    // first 1 and last 4.
    int f = index, l = index + 1;
    while (f > 0 && !(controls[static_cast<size_t>(f)].style & WS_GROUP)) --f;
    while (l < n && !(controls[static_cast<size_t>(l)].style & WS_GROUP)) ++l;
    *first = f;
    *last = l;
}

// The next focusable control of a group, wrapping inside the group.
int ToolkitNextInGroup(const std::vector<Control>& controls, int index, bool backwards) {
    int n = static_cast<int>(controls.size());
    if (index < 0 || index >= n) return index;
    int first = 0, last = 0;
    ToolkitGroupBounds(controls, index, &first, &last);
    int size = last - first;
    // Stopping before a full round leaves out the control itself, which is then the fallback
    // result. WS_TABSTOP plays no part here: arrow keys also reach buttons that Tab skips.
    for (int step = 1; step < size; ++step) {
        int offset = index - first + (backwards ? -step : step);
        // The position wraps relative to the group's start: in a group from 1 to 3, going
        // backwards from 1 gives offset -1, which becomes 2 and so index 3.
        int i = first + (offset % size + size) % size;
        if (ToolkitTakesFocus(controls[static_cast<size_t>(i)])) return i;
    }
    return index;
}

// The control under a point.
int ToolkitHitTest(const std::vector<Control>& controls, int x, int y) {
    for (size_t i = 0; i < controls.size(); ++i) {
        const RECT& r = controls[i].rect;
        // Right and bottom edges are exclusive, so adjoining controls never share a point. Where
        // controls overlap, the earliest in the list wins, even if it is a static text.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

// Checks one radio button and unchecks the others of its group.
void ToolkitCheckRadio(std::vector<Control>& controls, int index) {
    if (index < 0 || index >= static_cast<int>(controls.size())) return;
    int first = 0, last = 0;
    ToolkitGroupBounds(controls, index, &first, &last);
    // This covers the whole WS_GROUP group, not just a run of neighbouring radio buttons, so a
    // static text between two of them does not separate them. The index should name a radio
    // button; with any other control, all radio buttons of the group end up unchecked.
    for (int i = first; i < last; ++i) {
        Control& c = controls[static_cast<size_t>(i)];
        if (c.kind == ControlKind::RadioButton) c.checked = (i == index);
    }
}

// Gives the focus flag to one control.
void ToolkitSetFocus(std::vector<Control>& controls, int index) {
    // Setting and clearing in one pass leaves at most one control focused; -1 matches none and
    // clears them all.
    for (size_t i = 0; i < controls.size(); ++i) controls[i].focused = (static_cast<int>(i) == index);
}

// The control holding the focus flag.
int ToolkitFocused(const std::vector<Control>& controls) {
    for (size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].focused) return static_cast<int>(i);
    }
    return -1;
}

// The pixel of a colour: from the visual's masks on TrueColor, else allocated in the colormap.
unsigned long ToolkitPixelOfColour(unsigned rgb) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return 0;
    Visual* visual = DefaultVisual(dpy, PlatformScreen());
    unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (visual->c_class == TrueColor) {
        // Scales an 8-bit channel into a mask.
        auto place = [](unsigned value, unsigned long mask) -> unsigned long {
            if (!mask) return 0;
            int shift = 0;
            while (!((mask >> shift) & 1)) ++shift;
            // Shifting the mask down gives the channel's largest value, and adding 127 rounds to
            // the nearest step. With a red mask of 0xF800, the shift is 11 and the maximum 31, so
            // 0xE1 becomes (225 * 31 + 127) / 255 = 27.
            unsigned long bits = mask >> shift;
            return ((value * bits + 127) / 255) << shift;
        };
        return place(r, visual->red_mask) | place(g, visual->green_mask) | place(b, visual->blue_mask);
    }
    XColor colour;
    // XColor channels have 16 bits; multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF
    // and full brightness is kept.
    colour.red = static_cast<unsigned short>(r * 0x101);
    colour.green = static_cast<unsigned short>(g * 0x101);
    colour.blue = static_cast<unsigned short>(b * 0x101);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(dpy, DefaultColormap(dpy, PlatformScreen()), &colour)) return colour.pixel;
    // When the colormap has no room, the average brightness picks white or black: 0xE1E1E1
    // averages 225 and turns white, 0x0078D7 averages 111 and turns black.
    return (r + g + b) / 3 > 127 ? WhitePixel(dpy, PlatformScreen()) : BlackPixel(dpy, PlatformScreen());
}

// Fills a rectangle with a colour.
void ToolkitFillRect(const ControlPainter& p, const RECT& r, unsigned rgb) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(rgb));
    XFillRectangle(p.dpy, p.drawable, p.gc, static_cast<int>(r.left), static_cast<int>(r.top),
                   static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
}

// Draws a one-pixel border inside a rectangle.
void ToolkitFrameRect(const ControlPainter& p, const RECT& r, unsigned rgb) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(rgb));
    XDrawRectangle(p.dpy, p.drawable, p.gc, static_cast<int>(r.left), static_cast<int>(r.top),
                   static_cast<unsigned>(r.right - r.left - 1), static_cast<unsigned>(r.bottom - r.top - 1));
}

// Wrapped text, clipped to its rectangle.
void ToolkitDrawTextInRect(const ControlPainter& p, const RECT& r, const std::string& utf8, unsigned rgb) {
    int width = static_cast<int>(r.right - r.left);
    if (width <= 0 || r.bottom <= r.top || !p.font) return;
    XftFont* font = p.font;
    std::vector<std::string> lines =
        WrapTextLines(utf8, width, [font](const std::string& s) { return PlatformTextWidth(font, s); });
    // The wrapping only limits the width, so the clip is what cuts a last line that fits only in
    // part.
    XRectangle clip = {static_cast<short>(r.left), static_cast<short>(r.top),
                       static_cast<unsigned short>(width), static_cast<unsigned short>(r.bottom - r.top)};
    XftDrawSetClipRectangles(p.xft, 0, 0, &clip, 1);
    int lineHeight = PlatformFontLineHeight(font);
    int y = static_cast<int>(r.top) + PlatformFontAscent(font);
    for (const std::string& line : lines) {
        if (y - PlatformFontAscent(font) >= r.bottom) break;
        PlatformDrawText(p.xft, font, rgb, static_cast<int>(r.left), y, line);
        y += lineHeight;
    }
    // The Xft draw is shared by all controls of the window, so a clip left in place would cut off
    // the labels drawn next.
    XftDrawSetClip(p.xft, nullptr);
}

// Draws a control by its kind and state.
void ToolkitDrawControl(const ControlPainter& p, const Control& control) {
    switch (control.kind) {
        case ControlKind::Static:
            // Control text is kept in code page 936, while measuring, wrapping and drawing work on
            // UTF-8, so it is converted at each drawing.
            ToolkitDrawTextInRect(p, control.rect, CodePageToUtf8(control.text.c_str()), kTextColour);
            break;
        case ControlKind::PushButton:
            DrawPushButton(p, control);
            break;
        case ControlKind::RadioButton:
            DrawRadioButton(p, control);
            break;
    }
}

// Creates a top-level window of the layer.
bool ModalWindow::Create(Window owner, int x, int y, int w, int h, const std::string& titleUtf8,
                         bool borderless) {
    Display* dpy = PlatformDisplay();
    if (!dpy || w <= 0 || h <= 0) return false;
    int screen = PlatformScreen();
    Window root = RootWindow(dpy, screen);
    width = w;
    height = h;
    XSetWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof(attrs));
    attrs.background_pixel = ToolkitPixelOfColour(kDialogFaceColour);
    attrs.border_pixel = 0;
    attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       ButtonMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    BeginErrorTrap();
    xwin = XCreateWindow(dpy, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                         CopyFromParent, InputOutput, CopyFromParent,
                         CWBackPixel | CWBorderPixel | CWEventMask, &attrs);
    // Xlib hands out a window id before the server has accepted the request, so a nonzero xwin
    // alone does not prove success; the trapped error does. Clearing xwin then makes Destroy and
    // Present do nothing.
    if (EndErrorTrap() != 0 || !xwin) {
        ReportPlatformError("ModalWindow::Create", "XCreateWindow failed");
        xwin = 0;
        return false;
    }

    TopLevelSetup setup;
    setup.x = x;
    setup.y = y;
    setup.width = w;
    setup.height = h;
    setup.titleUtf8 = titleUtf8;
    setup.dialog = true;
    setup.owner = owner;
    setup.borderless = borderless;
    PlatformSetUpTopLevel(dpy, xwin, setup);

    // The window takes its depth from the root, and the pixmap uses the screen's default depth to
    // match, as XCopyArea demands. A new pixmap has undefined content, so the caller must paint it
    // before the first Present.
    back = XCreatePixmap(dpy, xwin, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         static_cast<unsigned>(DefaultDepth(dpy, screen)));
    gc = XCreateGC(dpy, back, 0, nullptr);
    xft = PlatformCreateXftDraw(back);
    PlatformRegisterTopLevel(xwin);
    return true;
}

// Destroys the window and what belongs to it.
void ModalWindow::Destroy() {
    Display* dpy = PlatformDisplay();
    // Since xwin is cleared at the end, a second call, or one after a failed Create, returns here.
    if (!dpy || !xwin) return;
    PlatformUnregisterTopLevel(xwin);
    // The Xft draw refers to the pixmap, so it goes before the pixmap is freed.
    PlatformDestroyXftDraw(xft);
    xft = nullptr;
    if (gc) XFreeGC(dpy, gc);
    gc = nullptr;
    if (back) XFreePixmap(dpy, back);
    back = 0;
    // The window may already be gone (destroyed from outside): trap the error.
    BeginErrorTrap();
    XDestroyWindow(dpy, xwin);
    EndErrorTrap();
    xwin = 0;
}

// A painter that draws into the back buffer.
ControlPainter ModalWindow::Painter(XftFont* font) const {
    // The painter only borrows the window's handles: it must not be used after Destroy.
    ControlPainter p;
    p.dpy = PlatformDisplay();
    p.drawable = back;
    p.gc = gc;
    p.xft = xft;
    p.font = font;
    return p;
}

// Shows the back buffer.
void ModalWindow::Present() const {
    Display* dpy = PlatformDisplay();
    if (!dpy || !xwin || !back) return;
    // Copies the whole buffer whatever part was exposed; the flush sends the request now rather
    // than with some later one.
    XCopyArea(dpy, back, xwin, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0);
    XFlush(dpy);
}

// Sets a UTF8_STRING property.
void ModalWindow::SetUtf8Property(Atom property, const std::string& value) const {
    Display* dpy = PlatformDisplay();
    if (!dpy || !xwin) return;
    // Format 8 means the length counts bytes, so multi-byte characters need no special treatment.
    XChangeProperty(dpy, xwin, property, PlatformAtom().utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

// A WM_PROTOCOLS / WM_DELETE_WINDOW client message for this window.
bool ModalWindow::IsCloseRequest(const XEvent& event) const {
    return event.xclient.window == xwin && PlatformIsCloseRequest(event);
}

// Centres a window over its owner or on the screen.
void ToolkitCentreWindow(Window owner, int w, int h, int* x, int* y) {
    Display* dpy = PlatformDisplay();
    int sw = dpy ? DisplayWidth(dpy, PlatformScreen()) : 0;
    int sh = dpy ? DisplayHeight(dpy, PlatformScreen()) : 0;
    int cx = sw / 2, cy = sh / 2;
    if (dpy && owner) {
        XWindowAttributes attrs;
        // The owner may vanish between these requests, so errors are trapped and the screen centre
        // computed above stays in use.
        BeginErrorTrap();
        Status ok = XGetWindowAttributes(dpy, owner, &attrs);
        int ox = 0, oy = 0;
        Window child = 0;
        // A window's own x and y are relative to its parent, which may be a window manager's
        // frame, so its origin is translated to root coordinates.
        Bool translated = ok ? XTranslateCoordinates(dpy, owner, RootWindow(dpy, PlatformScreen()), 0, 0,
                                                     &ox, &oy, &child)
                             : False;
        if (EndErrorTrap() == 0 && ok && translated) {
            cx = ox + attrs.width / 2;
            cy = oy + attrs.height / 2;
        }
    }
    int px = cx - w / 2, py = cy - h / 2;
    // The outer max wins when the window is larger than the screen, keeping its top-left corner
    // visible. On a screen 1920 wide, a 300-wide window wanted at 1750 moves to 1620, and a
    // 2000-wide one to 0.
    px = std::max(0, std::min(px, sw - w));
    py = std::max(0, std::min(py, sh - h));
    *x = px;
    *y = py;
}

// The next event of a modal window; other windows' events go to the window code.
void ToolkitNextModalEvent(Window own, XEvent* event) {
    Display* dpy = PlatformDisplay();
    for (;;) {
        XNextEvent(dpy, event);
        if (event->xany.window == own) {
            if (event->type == FocusIn || event->type == FocusOut) {
                // The window code gets a copy, so the caller still receives the event as it was
                // read.
                XEvent copy = *event;
                PlatformHandleForeignEvent(copy);
            }
            return;
        }
        PlatformHandleForeignEvent(*event);
    }
}

// Waits for the window's next event and turns it into an outcome.
ModalOutcome ModalEventHandler::Next(const ModalWindow& win, std::vector<Control>& controls) {
    XEvent event;
    ToolkitNextModalEvent(win.xwin, &event);
    return Handle(win, controls, event);
}

// Exposure, press/track/release of a control, keys, close requests and destruction.
ModalOutcome ModalEventHandler::Handle(const ModalWindow& win, std::vector<Control>& controls, XEvent& event) {
    ModalOutcome outcome;
    const int count = static_cast<int>(controls.size());
    // The list can differ from the one at the last event; an index beyond its end is dropped
    // before it is used below.
    if (pressed >= count) pressed = -1;
    switch (event.type) {
        case Expose:
            // Expose events come in series and count tells how many follow; one full copy at the
            // last is enough.
            if (event.xexpose.count == 0) win.Present();
            break;
        case KeyPress:
            outcome.key = PlatformKeyEventToVirtualKey(event.xkey);
            outcome.shift = (event.xkey.state & ShiftMask) != 0;
            // A key without a virtual-key code leaves the kind at Nothing, even though the shift
            // field is filled in.
            if (outcome.key != 0) outcome.kind = ModalOutcome::Kind::Key;
            break;
        case ButtonPress: {
            if (event.xbutton.button != Button1) break;
            int hit = ToolkitHitTest(controls, event.xbutton.x, event.xbutton.y);
            if (hit < 0 || !ToolkitTakesFocus(controls[static_cast<size_t>(hit)])) break;
            // The index is remembered apart from the control's own flag, since the flag goes off
            // while the pointer is elsewhere and must come back on return.
            pressed = hit;
            controls[static_cast<size_t>(hit)].pressed = true;
            ToolkitSetFocus(controls, hit);
            outcome.redraw = true;
            break;
        }
        case MotionNotify:
            if (pressed >= 0) {
                // X keeps sending motion to this window while the button is down, even from
                // outside it, so leaving is noticed. A redraw is asked for only when the state
                // flips.
                bool inside = ToolkitHitTest(controls, event.xmotion.x, event.xmotion.y) == pressed;
                if (controls[static_cast<size_t>(pressed)].pressed != inside) {
                    controls[static_cast<size_t>(pressed)].pressed = inside;
                    outcome.redraw = true;
                }
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && pressed >= 0) {
                int was = pressed;
                pressed = -1;
                controls[static_cast<size_t>(was)].pressed = false;
                outcome.redraw = true;
                // Releasing elsewhere cancels the click. For a radio button only the click is
                // reported; checking it is left to the caller.
                if (ToolkitHitTest(controls, event.xbutton.x, event.xbutton.y) == was) {
                    outcome.kind = ModalOutcome::Kind::Clicked;
                    outcome.control = was;
                }
            }
            break;
        case ClientMessage:
            if (win.IsCloseRequest(event)) outcome.kind = ModalOutcome::Kind::Close;
            break;
        case DestroyNotify:
            outcome.kind = ModalOutcome::Kind::Destroyed;
            break;
        case UnmapNotify:
            // NOTE: hidden by another client with no window manager running, the window could
            // never be answered and the modal call would wait for ever: show it again. A window
            // manager's unmapping (an iconified box, a reparenting) is its own business.
            if (event.xunmap.window == win.xwin && !PlatformWindowManagerRunning(PlatformDisplay())) {
                PlatformShowAndActivate(win.xwin);
                outcome.redraw = true;
            }
            break;
        // Copying in Present can itself bring NoExpose events, as its GC keeps the default
        // graphics-exposure setting; like the focus events, they yield Nothing.
        default:
            break;
    }
    return outcome;
}

// One line per control for tests to read.
std::string ToolkitDescribeControls(const std::vector<Control>& controls) {
    std::string out;
    for (const Control& c : controls) {
        // The text comes last, so spaces in it do not disturb the fields before it.
        out += std::to_string(c.id) + " " + std::to_string(c.rect.left) + " " + std::to_string(c.rect.top) +
               " " + std::to_string(c.rect.right - c.rect.left) + " " +
               std::to_string(c.rect.bottom - c.rect.top) + " " + (c.checked ? "1" : "0") + " " +
               (c.focused ? "1" : "0") + " " + CodePageToUtf8(c.text.c_str()) + "\n";
    }
    return out;
}
