// The layer's own WGL extension functions: the extension string and the attribute-list choice.
#include <GL/glx.h>

#include <string>

#include "pixel_format.h"
#include "platform_internal.h"

// The WGL extension string that the screen's GLX extensions support, built once.
const char* PlatformWglGetExtensionsString(HDC /*hdc*/) {
    static std::string names;
    static bool built = false;
    if (!built) {
        built = true;
        Display* dpy = PlatformDisplay();
        const char* glx = dpy ? glXQueryExtensionsString(dpy, PlatformScreen()) : nullptr;
        names = BuildWglExtensionString(glx);
    }
    return names.c_str();
}

// Matches the attribute lists against the screen's configs and writes the best numbers first.
BOOL PlatformWglChoosePixelFormat(HDC hdc, const int* piAttribIList, const float* pfAttribFList,
                                  UINT nMaxFormats, int* piFormats, UINT* nNumFormats) {
    if (!hdc) return FALSE;
    return ChooseFormatsFromRecords(PlatformFBConfigRecords(), piAttribIList, pfAttribFList,
                                    nMaxFormats, piFormats, nNumFormats);
}
