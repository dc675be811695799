// Shared pieces of the installation tests: the icon's PNGs decoded, the window icon they make,
// raw window properties, and the check of the properties a top-level window of the viewer
// carries for window managers and task bars.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xdriver.h"

namespace package {

// The icon sizes installed in the hicolor theme, and those the window icon carries.
extern const int kIconSizes[6];
extern const int kWindowIconSizes[5];

// A PNG decoded to 8-bit RGBA rows, top to bottom; false when it cannot be read.
bool LoadPngRgba(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);

// The path of the size x size icon under a hicolor theme folder.
std::string IconPath(const std::string& hicolorDir, int size);

// The window icon made from the PNGs under hicolorDir: for each window icon size its width, its
// height and its 0xAARRGGBB pixels. Empty (with *error set) when a PNG is missing or malformed.
std::vector<long> WindowIconFromPngs(const std::string& hicolorDir, std::string* error);

// A window property as X holds it.
struct Property {
    bool present = false;
    Atom type = None;
    int format = 0;
    std::string bytes;        // format 8
    std::vector<long> items;  // format 32 (Xlib hands them over as longs)
};
Property ReadProperty(Display* dpy, Window w, const char* name);
std::string AtomName(Display* dpy, Atom atom);

// What a top-level window of the viewer must carry: its class (msaaviewer, Msaaviewer), the close
// protocol, the owner process and machine, input and state hints, the program's position and
// size, the window icon (when icon is not empty) and the title in both properties; dialogs
// and message boxes also their type and a fixed size. Fails the current test for each
// property that is wrong.
void ExpectTopLevelProperties(xdriver::XDriver& x, Window w, long pid, const std::vector<long>& icon,
                              bool dialog, const std::string& what);

}  // namespace package
