// The layer's own WGL extension functions: the extension string and the attribute-list choice.
#include <GL/glx.h>

#include <cstring>
#include <string>

#include "pixel_format.h"
#include "platform_internal.h"

// Whole-word search: an occurrence counts only with a blank or the start before it and a blank
// or the end after it; otherwise the search goes on one character after its start.
bool ExtensionListHasWord(const char* extensions, const char* extension) {
    if (!extensions || !extension) return false;
    const size_t length = std::strlen(extension);
    if (length == 0) return false;
    for (const char* p = std::strstr(extensions, extension); p; p = std::strstr(p + 1, extension)) {
        const bool startsWord = (p == extensions) || p[-1] == ' ';
        const bool endsWord = p[length] == '\0' || p[length] == ' ';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// The WGL extension string that the screen's GLX extensions support, built once.
const char* wglGetExtensionsStringARB(HDC /*hdc*/) {
    static const std::string names = [] {
        Display* dpy = PlatformDisplay();
        return BuildWglExtensionString(dpy ? glXQueryExtensionsString(dpy, PlatformScreen()) : nullptr);
    }();
    return names.c_str();
}

// Matches the attribute lists against the screen's configs and writes the best numbers first.
BOOL wglChoosePixelFormatARB(HDC hdc, const int* piAttribIList, const float* pfAttribFList,
                             UINT nMaxFormats, int* piFormats, UINT* nNumFormats) {
    if (!hdc) return FALSE;
    return ChooseFormatsFromRecords(ScreenFBConfigRecords(), piAttribIList, pfAttribFList,
                                    nMaxFormats, piFormats, nNumFormats);
}
