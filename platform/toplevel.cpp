// The set-up of the program's top-level X windows: class, protocols, owner process, hints, icon
// and title, written in one place for frame windows, dialogs and message boxes.
#include "toplevel.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform_internal.h"

namespace {

// Largest icon side accepted from the program (the property would grow past what X carries).
const uint32_t kMaxIconSide = 512;

// The registered icon as the property carries it: format-32 items are longs in Xlib's interface.
std::vector<long>& AppIcon() {
    static std::vector<long> icon;
    return icon;
}

void SetAtomList(Display* dpy, Window xwin, Atom property, const Atom* atoms, int count) {
    XChangeProperty(dpy, xwin, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms), count);
}

}  // namespace

BOOL RegisterAppIcon(const uint32_t* data, size_t count) {
    // Each size must be whole and of a sensible side, and there must be at least one.
    size_t at = 0;
    while (data && at < count) {
        if (count - at < 2) break;
        uint32_t w = data[at], h = data[at + 1];
        if (w == 0 || h == 0 || w > kMaxIconSide || h > kMaxIconSide) break;
        size_t pixels = static_cast<size_t>(w) * h;
        if (count - at - 2 < pixels) break;
        at += 2 + pixels;
    }
    if (!data || count == 0 || at != count) {
        ReportPlatformError("RegisterAppIcon", "malformed icon data; windows get no icon");
        AppIcon().clear();
        return FALSE;
    }
    AppIcon().assign(data, data + count);
    return TRUE;
}

void PlatformSetTopLevelTitle(Display* dpy, Window xwin, const std::string& titleUtf8) {
    const PlatformAtoms& a = PlatformAtom();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(titleUtf8.data());
    int length = titleUtf8.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(titleUtf8.size());
    XChangeProperty(dpy, xwin, a.netWmName, a.utf8String, 8, PropModeReplace, bytes, length);
    bool ascii = true;
    for (unsigned char c : titleUtf8) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    // NOTE: WM_NAME of type STRING is Latin-1 only; other scripts need a UTF8_STRING type there.
    XChangeProperty(dpy, xwin, XA_WM_NAME, ascii ? XA_STRING : a.utf8String, 8, PropModeReplace, bytes,
                    length);
    XFlush(dpy);
}

void PlatformSetUpTopLevel(Display* dpy, Window xwin, const TopLevelSetup& setup) {
    const PlatformAtoms& a = PlatformAtom();

    // WM_CLASS: the instance name and the class name that desktop entries and task bars match.
    std::string resName = AfxGetAppName();
    std::string resClass = PlatformAppClassName();
    XClassHint classHint;
    classHint.res_name = &resName[0];
    classHint.res_class = &resClass[0];
    XSetClassHint(dpy, xwin, &classHint);

    // NOTE: without WM_DELETE_WINDOW in WM_PROTOCOLS a window manager's close box would kill the
    // connection; with it the close box arrives as a ClientMessage.
    Atom deleteWindow = a.wmDeleteWindow;
    XSetWMProtocols(dpy, xwin, &deleteWindow, 1);

    // The owning process, with the machine it runs on (_NET_WM_PID means nothing without it).
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, xwin, a.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
        XChangeProperty(dpy, xwin, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }

    XWMHints wmHints;
    std::memset(&wmHints, 0, sizeof wmHints);
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(dpy, xwin, &wmHints);

    // NOTE: window managers place windows themselves unless the hints say the program chose the
    // position (PPosition|USPosition); frames keep their size as a user-chosen one, dialogs and
    // message boxes get a fixed size (minimum = maximum), so they are not resized either.
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints) {
        sizeHints->flags = PPosition | USPosition | PSize | (setup.dialog ? PMinSize | PMaxSize : USSize);
        sizeHints->x = setup.x;
        sizeHints->y = setup.y;
        sizeHints->width = setup.width;
        sizeHints->height = setup.height;
        if (setup.dialog) {
            sizeHints->min_width = sizeHints->max_width = setup.width;
            sizeHints->min_height = sizeHints->max_height = setup.height;
        }
        XSetWMNormalHints(dpy, xwin, sizeHints);
        XFree(sizeHints);
    }

    const std::vector<long>& icon = AppIcon();
    if (!icon.empty()) {
        XChangeProperty(dpy, xwin, a.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    }

    if (setup.dialog) {
        Atom dialogType = a.netWmWindowTypeDialog;
        SetAtomList(dpy, xwin, a.netWmWindowType, &dialogType, 1);
    }
    if (setup.owner) {
        XSetTransientForHint(dpy, xwin, setup.owner);
        if (setup.dialog) {
            Atom modal = a.netWmStateModal;
            SetAtomList(dpy, xwin, a.netWmState, &modal, 1);
        }
    }
    if (setup.borderless) {
        // NOTE: a borderless window that stays managed (focus, stacking) asks for no decorations
        // through _MOTIF_WM_HINTS (flags 2 = decorations given, decorations 0); override-redirect
        // would bypass the window manager, focus included.
        long motif[5] = {2, 0, 0, 0, 0};
        XChangeProperty(dpy, xwin, a.motifWmHints, a.motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }

    PlatformSetTopLevelTitle(dpy, xwin, setup.titleUtf8);
}
