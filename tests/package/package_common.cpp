// gtest goes before Xlib, whose None macro would break gtest's headers.
#include <gtest/gtest.h>

#include "package_common.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <cstring>

namespace package {

// Compares what X holds for a window with values worked out here: pixels decoded from the
// installed PNGs, the process id the caller passes, and this machine's host name.
// WindowIconFromPngs packs the PNGs into the same sequence of longs that ReadProperty returns for
// _NET_WM_ICON, so ExpectTopLevelProperties can compare them item by item. The ASSERT checks leave
// just the function they stand in, so a caller that must stop after a failure has to ask for it
// itself.
const int kIconSizes[6] = {16, 32, 48, 64, 128, 256};
const int kWindowIconSizes[5] = {16, 32, 48, 64, 128};

bool LoadPngRgba(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng rejects an image whose version is not set, and the other fields must start at zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must follow the begin call, which fills in the file's own format; with RGBA set here, libpng
    // converts grey, palette or RGB files to 4 bytes per pixel.
    image.format = PNG_FORMAT_RGBA;
    // The limit bounds the buffer below: 4096 x 4096 x 4 bytes is 64 MiB.
    if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
        png_image_free(&image);
        return false;
    }
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means rows packed without gaps. On success libpng releases its own state,
    // so the path that returns true needs no png_image_free.
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

std::string IconPath(const std::string& hicolorDir, int size) {
    return hicolorDir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/msaaviewer.png";
}

std::vector<long> WindowIconFromPngs(const std::string& hicolorDir, std::string* error) {
    std::vector<long> out;
    for (int size : kWindowIconSizes) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        std::string path = IconPath(hicolorDir, size);
        // A PNG whose real size differs from its folder's name counts as a failure, and the sizes
        // gathered so far are dropped with it.
        if (!LoadPngRgba(path, &w, &h, &rgba) || w != size || h != size) {
            *error = "cannot read a " + std::to_string(size) + "x" + std::to_string(size) + " PNG at " + path;
            return {};
        }
        out.push_back(w);
        out.push_back(h);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // The bytes are widened before the shift because an alpha of 128 or more, shifted by
            // 24 as an int, would reach the sign bit. R, G, B, A = 10, 20, 30, FF (hex) gives
            // 0xFF102030.
            out.push_back(static_cast<long>(static_cast<unsigned long>(rgba[i + 3]) << 24 |
                                            static_cast<unsigned long>(rgba[i]) << 16 |
                                            static_cast<unsigned long>(rgba[i + 1]) << 8 | rgba[i + 2]));
        }
    }
    return out;
}

Property ReadProperty(Display* dpy, Window w, const char* name) {
    Property p;
    Atom atom = XInternAtom(dpy, name, False);
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16 MiB is asked for; the five icon sizes need 24074
    // items (24064 pixels and 10 dimensions).
    if (XGetWindowProperty(dpy, w, atom, 0, 1 << 22, False, AnyPropertyType, &p.type, &p.format, &count,
                           &after, &data) != Success) {
        return p;
    }
    // A property that does not exist still returns Success, with type None.
    p.present = p.type != None;
    if (data && p.format == 8) p.bytes.assign(reinterpret_cast<char*>(data), count);
    // Xlib stores format 32 items as longs, 8 bytes each on 64-bit Linux, so they cannot be read
    // as 32-bit integers.
    if (data && p.format == 32) {
        const long* items = reinterpret_cast<const long*>(data);
        p.items.assign(items, items + count);
    }
    if (data) XFree(data);
    return p;
}

std::string AtomName(Display* dpy, Atom atom) {
    // Asking X for the name of atom 0 raises a BadAtom error, which by default ends the process. A
    // missing property has this type, so its check fails with "None" instead.
    if (atom == None) return "None";
    char* name = XGetAtomName(dpy, atom);
    std::string out = name ? name : "?";
    if (name) XFree(name);
    return out;
}

void ExpectTopLevelProperties(xdriver::XDriver& x, Window w, long pid, const std::vector<long>& icon,
                              bool dialog, const std::string& what) {
    Display* dpy = x.Dpy();
    SCOPED_TRACE(what);

    Property cls = ReadProperty(dpy, w, "WM_CLASS");
    EXPECT_EQ(cls.type, XA_STRING);
    // The length is given because the text holds a null after each of the two names: 10 + 1 + 10 +
    // 1 = 22.
    EXPECT_EQ(cls.bytes, std::string("msaaviewer\0Msaaviewer\0", 22));

    Property protocols = ReadProperty(dpy, w, "WM_PROTOCOLS");
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    bool listsDelete = false;
    for (long a : protocols.items) listsDelete = listsDelete || static_cast<Atom>(a) == deleteWindow;
    EXPECT_TRUE(listsDelete) << "WM_PROTOCOLS does not list WM_DELETE_WINDOW";

    Property netPid = ReadProperty(dpy, w, "_NET_WM_PID");
    EXPECT_EQ(netPid.type, XA_CARDINAL);
    ASSERT_EQ(netPid.items.size(), 1u) << "_NET_WM_PID";
    EXPECT_EQ(netPid.items[0], pid);

    // The last byte is held back from gethostname, so a name cut short still ends in a null.
    char host[256] = {0};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    Property machine = ReadProperty(dpy, w, "WM_CLIENT_MACHINE");
    EXPECT_EQ(machine.type, XA_STRING);
    EXPECT_EQ(machine.bytes, std::string(host)) << "WM_CLIENT_MACHINE";

    // The caller owns this structure. The checks up to XFree are EXPECTs, which carry on after a
    // failure, so it is freed either way.
    XWMHints* hints = XGetWMHints(dpy, w);
    ASSERT_NE(hints, nullptr) << "no WM_HINTS";
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_TRUE(hints->input) << "the window must take the keyboard focus when given it";
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(hints->initial_state, NormalState);
    XFree(hints);

    XSizeHints size;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy, w, &size, &supplied)) << "no WM_NORMAL_HINTS";
    EXPECT_TRUE(size.flags & USPosition) << "the window manager would move the window";
    EXPECT_TRUE(size.flags & PPosition);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &attrs));
    if (dialog) {
        // Equal minimum and maximum sizes, both matching the window's present size, are how a
        // client tells the window manager that it cannot be resized.
        ASSERT_TRUE((size.flags & PMinSize) && (size.flags & PMaxSize)) << "a dialog's size is fixed";
        EXPECT_EQ(size.min_width, attrs.width);
        EXPECT_EQ(size.max_width, attrs.width);
        EXPECT_EQ(size.min_height, attrs.height);
        EXPECT_EQ(size.max_height, attrs.height);
        Property type = ReadProperty(dpy, w, "_NET_WM_WINDOW_TYPE");
        ASSERT_EQ(type.items.size(), 1u) << "_NET_WM_WINDOW_TYPE";
        EXPECT_EQ(AtomName(dpy, static_cast<Atom>(type.items[0])), "_NET_WM_WINDOW_TYPE_DIALOG");
    } else {
        EXPECT_TRUE(size.flags & USSize);
        EXPECT_FALSE(size.flags & PMaxSize) << "a frame window can be resized";
        EXPECT_FALSE(ReadProperty(dpy, w, "_NET_WM_WINDOW_TYPE").present);
    }

    if (!icon.empty()) {
        Property netIcon = ReadProperty(dpy, w, "_NET_WM_ICON");
        EXPECT_EQ(netIcon.type, XA_CARDINAL);
        ASSERT_EQ(netIcon.items.size(), icon.size()) << "_NET_WM_ICON holds another set of sizes";
        // Differences are counted and reported once, since a check per item could print thousands
        // of failures.
        size_t differing = 0;
        for (size_t i = 0; i < icon.size(); ++i) {
            // Only the low 32 bits of each item travel.
            if ((static_cast<unsigned long>(netIcon.items[i]) & 0xFFFFFFFFul) != static_cast<unsigned long>(icon[i])) {
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << "_NET_WM_ICON is not the pixels of the icon's PNGs";
    }

    // The title: the same text in _NET_WM_NAME and WM_NAME, which is STRING only for ASCII.
    Property netName = ReadProperty(dpy, w, "_NET_WM_NAME");
    Property name = ReadProperty(dpy, w, "WM_NAME");
    EXPECT_EQ(AtomName(dpy, netName.type), "UTF8_STRING");
    EXPECT_FALSE(netName.bytes.empty());
    EXPECT_EQ(name.bytes, netName.bytes);
    bool ascii = true;
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : netName.bytes) ascii = ascii && c < 0x80;
    EXPECT_EQ(AtomName(dpy, name.type), ascii ? "STRING" : "UTF8_STRING") << "title " << netName.bytes;
}

}  // namespace package
