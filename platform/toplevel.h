// The set-up of every top-level X window of the program (frame windows, dialogs, message boxes):
// the properties window managers, task bars and pagers read, written in one place. Only the layer
// includes this.
#pragma once

#include <X11/Xlib.h>

#include <string>

// What a top-level window is and where it goes.
struct TopLevelSetup {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string titleUtf8;
    // A dialog or message box: dialog type and a fixed size. A frame window otherwise.
    bool dialog = false;
    // The window it belongs to (transient for it; a dialog with an owner is modal); 0: none.
    Window owner = 0;
    // A dialog drawn without the window manager's decorations.
    bool borderless = false;
};

// Writes WM_CLASS, WM_PROTOCOLS (WM_DELETE_WINDOW), _NET_WM_PID, WM_CLIENT_MACHINE, WM_HINTS,
// WM_NORMAL_HINTS (the program's position and size), the icon the program registered
// (_NET_WM_ICON), the title, and for dialogs their type, owner, modal state and decorations.
void PlatformSetUpTopLevel(Display* dpy, Window xwin, const TopLevelSetup& setup);

// Writes a top-level window's title (UTF-8): _NET_WM_NAME as UTF8_STRING, and WM_NAME as STRING
// when the title is plain ASCII or as UTF8_STRING otherwise. Flushes, so that other clients see
// it at once.
void PlatformSetTopLevelTitle(Display* dpy, Window xwin, const std::string& titleUtf8);
