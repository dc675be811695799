// Message boxes: a modal window of the layer with the caption as title, an icon by the flags, the
// text and the buttons the flags name; answered with the keyboard or the mouse.
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "controls.h"
#include "text.h"

namespace {

MessageBoxHook g_hook = nullptr;
bool g_bCopies = true;

const int kMargin = 14;
const int kIconSize = 32;
const int kIconGap = 12;
const int kMaxTextWidth = 380;
const int kButtonWidth = 80;
const int kButtonHeight = 26;
const int kButtonGap = 10;
const int kMinWidth = 200;
const int kTextFontPixels = 13;
const int kIconFontPixels = 22;
const int kTitleBarAllowance = 40;  // room left for a window manager's title bar and border

enum class IconKind { NoIcon, Error, Question, Warning, Information };

// The icon that the flags ask for.
IconKind IconOfFlags(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: return IconKind::Error;
        case MB_ICONQUESTION: return IconKind::Question;
        case MB_ICONEXCLAMATION: return IconKind::Warning;
        case MB_ICONASTERISK: return IconKind::Information;
        default: return IconKind::NoIcon;
    }
}

// The X window of a record or of its nearest ancestor that has one; 0 when none is alive.
Window OwnerWindow(HWND owner) {
    for (int depth = 0; owner && depth < 16; ++depth, owner = owner->parent) {
        if (owner->destroyed) return 0;
        if (owner->xwin) return owner->xwin;
    }
    return 0;
}

// Draws the icon: a shape with a sign, coloured by kind.
void DrawBoxIcon(const ControlPainter& p, IconKind kind, int x, int y) {
    if (kind == IconKind::NoIcon) return;
    const char* sign = "i";
    unsigned fill = 0x1E64C8;
    if (kind == IconKind::Warning) {
        XPoint triangle[3] = {{static_cast<short>(x + kIconSize / 2), static_cast<short>(y + 1)},
                              {static_cast<short>(x + kIconSize - 1), static_cast<short>(y + kIconSize - 2)},
                              {static_cast<short>(x), static_cast<short>(y + kIconSize - 2)}};
        XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(0xF2B800));
        XFillPolygon(p.dpy, p.drawable, p.gc, triangle, 3, Convex, CoordModeOrigin);
        sign = "!";
    } else {
        if (kind == IconKind::Error) {
            fill = 0xD03030;
            sign = "X";
        } else if (kind == IconKind::Question) {
            sign = "?";
        }
        XSetForeground(p.dpy, p.gc, ToolkitPixelOfColour(fill));
        XFillArc(p.dpy, p.drawable, p.gc, x, y, kIconSize, kIconSize, 0, 360 * 64);
    }
    XftFont* signFont = PlatformOpenUiFont(kIconFontPixels);
    if (!signFont) return;
    int w = PlatformTextWidth(signFont, sign);
    int ascent = PlatformFontAscent(signFont);
    int h = ascent + PlatformFontDescent(signFont);
    int top = y + (kIconSize - h) / 2 + (kind == IconKind::Warning ? 3 : 0);
    PlatformDrawText(p.xft, signFont, kind == IconKind::Warning ? 0x000000 : 0xFFFFFF,
                     x + (kIconSize - w) / 2, top + ascent, sign);
}

// The box's layout and state while it runs.
struct MessageBoxRun {
    std::string textUtf8;
    IconKind icon = IconKind::NoIcon;
    bool yesNo = false;
    XftFont* font = nullptr;
    std::vector<std::string> lines;
    RECT textRect{};
    int iconX = 0, iconY = 0;
    int width = 0, height = 0;
    std::vector<Control> buttons;
    ModalWindow win;
    ModalEventHandler events;
    int result = 0;

    // Keeps only the lines that fit the screen's height with the margins, the buttons and a
    // window manager's title bar; the last line kept then ends with an ellipsis.
    void CutToScreen(int lineHeight, const std::function<int(const std::string&)>& measure) {
        Display* dpy = PlatformDisplay();
        if (!dpy) return;
        int room = DisplayHeight(dpy, PlatformScreen()) - 3 * kMargin - kButtonHeight - kTitleBarAllowance;
        size_t fit = static_cast<size_t>(std::max(1, room / lineHeight));
        if (lines.size() <= fit) return;
        lines.resize(fit);
        std::string& last = lines.back();
        const std::string ellipsis = "...";
        while (!last.empty() && measure(last + ellipsis) > kMaxTextWidth) {
            // Drops the last character (a UTF-8 sequence with its continuation bytes).
            size_t cut = last.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
            last.resize(cut);
        }
        last += ellipsis;
    }

    // Lays the box out: icon left, text right of it, buttons centred below.
    void Layout() {
        XftFont* f = font;
        auto measure = [f](const std::string& s) { return PlatformTextWidth(f, s); };
        lines = WrapTextLines(textUtf8, kMaxTextWidth, measure);
        int lineHeight = std::max(1, PlatformFontLineHeight(font));
        CutToScreen(lineHeight, measure);
        int textWidth = 0;
        for (const std::string& line : lines) textWidth = std::max(textWidth, measure(line));
        int textHeight = static_cast<int>(lines.size()) * lineHeight;
        int iconArea = icon == IconKind::NoIcon ? 0 : kIconSize + kIconGap;
        int count = yesNo ? 2 : 1;
        int buttonsWidth = count * kButtonWidth + (count - 1) * kButtonGap;
        width = std::max({kMinWidth, 2 * kMargin + iconArea + textWidth, 2 * kMargin + buttonsWidth});
        int bodyHeight = std::max(icon == IconKind::NoIcon ? 0 : kIconSize, textHeight);
        height = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
        iconX = kMargin;
        iconY = kMargin + (bodyHeight - kIconSize) / 2;
        int textTop = kMargin + (bodyHeight - textHeight) / 2;
        textRect = {kMargin + iconArea, textTop, kMargin + iconArea + textWidth, textTop + textHeight};

        const char* labels[2] = {yesNo ? "Yes" : "OK", "No"};
        const int ids[2] = {yesNo ? IDYES : IDOK, IDNO};
        int x = (width - buttonsWidth) / 2;
        int y = height - kMargin - kButtonHeight;
        for (int i = 0; i < count; ++i) {
            Control b;
            b.kind = ControlKind::PushButton;
            b.id = ids[i];
            b.style = WS_TABSTOP;
            b.rect = {x, y, x + kButtonWidth, y + kButtonHeight};
            b.text = labels[i];
            buttons.push_back(b);
            x += kButtonWidth + kButtonGap;
        }
        buttons[0].focused = true;
    }

    // Draws the whole box into the back buffer and shows it.
    void Paint() {
        ControlPainter p = win.Painter(font);
        ToolkitFillRect(p, RECT{0, 0, width, height}, kDialogFaceColour);
        DrawBoxIcon(p, icon, iconX, iconY);
        int lineHeight = PlatformFontLineHeight(font);
        int y = static_cast<int>(textRect.top) + PlatformFontAscent(font);
        for (const std::string& line : lines) {
            PlatformDrawText(p.xft, font, kTextColour, static_cast<int>(textRect.left), y, line);
            y += lineHeight;
        }
        for (const Control& b : buttons) ToolkitDrawControl(p, b);
        win.SetUtf8Property(PlatformAtom().controlsProperty, ToolkitDescribeControls(buttons));
        win.Present();
    }

    // The answer of Esc and of the close box: No for Yes/No, OK otherwise.
    int CancelResult() const { return yesNo ? IDNO : IDOK; }

    // The box's keys: Tab and the arrows move the focus round the buttons, Enter and Space answer
    // with the focused one, Esc as the close box does; a question answers its initials too, Y for
    // Yes and N for No. True when the box is answered.
    bool HandleKey(UINT vk, bool shift) {
        if (yesNo && (vk == 'Y' || vk == 'N')) {
            result = vk == 'Y' ? IDYES : IDNO;
            return true;
        }
        int focus = ToolkitFocused(buttons);
        int n = static_cast<int>(buttons.size());
        if (vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
            bool back = vk == VK_LEFT || vk == VK_UP || (vk == VK_TAB && shift);
            ToolkitSetFocus(buttons, ((focus < 0 ? 0 : focus) + (back ? n - 1 : 1)) % n);
            Paint();
        } else if (vk == VK_RETURN || vk == VK_SPACE) {
            result = buttons[static_cast<size_t>(focus < 0 ? 0 : focus)].id;
            return true;
        } else if (vk == VK_ESCAPE) {
            result = CancelResult();
            return true;
        }
        return false;
    }

    // What an event of the box came to; true when the box is answered.
    bool Handle(const ModalOutcome& outcome) {
        switch (outcome.kind) {
            case ModalOutcome::Kind::Clicked:
                result = buttons[static_cast<size_t>(outcome.control)].id;
                return true;
            case ModalOutcome::Kind::Key:
                if (HandleKey(outcome.key, outcome.shift)) return true;
                break;
            case ModalOutcome::Kind::Close:
                result = CancelResult();
                return true;
            case ModalOutcome::Kind::Destroyed:
                // Destroyed from outside: answered as by the close box.
                result = CancelResult();
                return true;
            case ModalOutcome::Kind::Nothing:
                break;
        }
        if (outcome.redraw) Paint();
        return false;
    }
};

// One line on standard error for every box, so that a run from a terminal or a script sees what
// the box says: the caption and the text in UTF-8, line breaks turned into blanks.
void CopyBoxToStandardError(const std::string& caption, const std::string& text) {
    std::string line = caption + ": " + text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), line.c_str());
    std::fflush(stderr);
}

}  // namespace

// Replaces message boxes with a hook (tests), or restores them with null.
void SetMessageBoxHook(MessageBoxHook hook) { g_hook = hook; }

void SetMessageBoxCopies(bool copy) { g_bCopies = copy; }

// Shows a modal message box and returns the button that answered it.
int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    std::string caption = CodePageToUtf8(lpCaption ? lpCaption : "Error");
    MessageBoxRun run;
    run.textUtf8 = CodePageToUtf8(lpText ? lpText : "");
    if (g_bCopies) CopyBoxToStandardError(caption, run.textUtf8);
    if (g_hook) return g_hook(hWnd, lpText, lpCaption, uType);
    if (!PlatformDisplay()) return 0;
    run.icon = IconOfFlags(uType);
    run.yesNo = (uType & MB_TYPEMASK) == MB_YESNO;
    run.font = PlatformOpenUiFont(kTextFontPixels);
    run.Layout();

    Window owner = OwnerWindow(hWnd);
    int x = 0, y = 0;
    ToolkitCentreWindow(owner, run.width, run.height, &x, &y);
    if (!run.win.Create(owner, x, y, run.width, run.height, caption, false)) return 0;
    run.win.SetUtf8Property(PlatformAtom().textProperty, run.textUtf8);
    run.Paint();
    PlatformShowAndActivate(run.win.xwin);
    run.Paint();

    while (!run.Handle(run.events.Next(run.win, run.buttons))) {
    }
    run.win.Destroy();
    return run.result;
}

// A message box owned by this window.
int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return ::MessageBox(m_hWnd, lpszText, lpszCaption, nType);
}
