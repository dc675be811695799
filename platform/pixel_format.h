// Pixel formats of the platform layer: plain copies of the screen's GLX FBConfigs and the pure
// functions that choose among them (ChoosePixelFormat, wglChoosePixelFormatARB), plus the
// WGL extension string built from the GLX one. The pure parts take record lists, so tests can drive them with made-up lists.
#pragma once

#include <string>
#include <vector>

#include "wingl.h"

// Same opaque type as <GL/glx.h> declares, so this header needs no GLX include.
typedef struct __GLXFBConfigRec* GLXFBConfig;

// Drawable kinds a config can render to (the values of GLX_WINDOW_BIT, GLX_PIXMAP_BIT, GLX_PBUFFER_BIT).
enum : int { kDrawWindow = 0x1, kDrawPixmap = 0x2, kDrawPbuffer = 0x4 };

// Caveats of a config, in the order GLX prefers them.
enum class ConfigCaveat : int { NoCaveat = 0, Slow = 1, NonConformant = 2 };

// Class of a config's X visual, in the order GLX prefers them. A DirectColor visual shows right
// colours only with a filled-in colormap, so window surfaces want TrueColor.
enum class VisualKind : int { kTrueColor = 0, kDirectColor = 1, kOther = 2 };

// One GLX FBConfig as plain values.
struct FBConfigRecord {
    int id = 0;                // GLX_FBCONFIG_ID
    int position = 0;          // 1-based position in the screen's list: the pixel-format number
    bool rgba = false;         // renders RGBA
    int drawableTypes = 0;     // kDraw* bits
    bool doubleBuffer = false;
    bool stereo = false;
    int level = 0;             // 0 is the main plane
    int bufferBits = 0;        // GLX_BUFFER_SIZE
    int redBits = 0;
    int greenBits = 0;
    int blueBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int auxBuffers = 0;
    int accumRedBits = 0;
    int accumGreenBits = 0;
    int accumBlueBits = 0;
    int accumAlphaBits = 0;
    int sampleBuffers = 0;
    int samples = 0;
    ConfigCaveat caveat = ConfigCaveat::NoCaveat;
    bool hasVisual = false;    // has an X visual, so a window can be made with it
    VisualKind visualKind = VisualKind::kOther;
    bool screenDepth = false;  // the visual has the screen's default depth (not a 32-bit ARGB one)
};

// ChoosePixelFormat's rule: the best single-sample RGBA window config meeting the descriptor
// (double-buffered when PFD_DOUBLEBUFFER is set). Returns its position, or 0 when none meets it.
int ChooseDescriptorFormat(const std::vector<FBConfigRecord>& configs,
                           const PIXELFORMATDESCRIPTOR& pfd);

// wglChoosePixelFormatARB's rule over a record list. The lists are (attribute, value) pairs ended by
// attribute 0; either may be null. Writes the matching positions, best first, to *matches. Returns
// false for an attribute this layer does not know or an invalid acceleration value.
bool MatchPixelFormatAttributes(const std::vector<FBConfigRecord>& configs, const int* intAttribs,
                                const float* floatAttribs, std::vector<int>* matches);

// wglChoosePixelFormatARB's whole result over a record list: the best matches, at most nMaxFormats
// of them, go to piFormats and their number to *nNumFormats. FALSE for an unknown attribute or a
// missing output.
BOOL ChooseFormatsFromRecords(const std::vector<FBConfigRecord>& configs, const int* piAttribIList,
                              const float* pfAttribFList, UINT nMaxFormats, int* piFormats,
                              UINT* nNumFormats);

// The WGL extension string that the GLX extension string (may be null) supports.
std::string BuildWglExtensionString(const char* glxExtensions);

// ---- The screen's configs (read once from GLX on first use) ----

// The records of the default screen's FBConfigs in the server's order; empty without a display.
const std::vector<FBConfigRecord>& ScreenFBConfigRecords();
// The GLX config of a pixel-format number; null outside 1..count.
GLXFBConfig PlatformFBConfigAt(int position);

// ---- GL contexts not made by wglCreateContext ----

// Makes the wgl calls know a GLX context made elsewhere (the offscreen helper), so that
// wglGetCurrentContext reports it while it is current. glxContext is a GLXContext.
HGLRC PlatformAdoptForeignContext(void* glxContext);
// Forgets a context adopted above; the handle must not be used afterwards.
void PlatformForgetForeignContext(HGLRC hglrc);

// ---- The layer's own WGL extension entry points (handed out by wglGetProcAddress) ----

// The WGL extension string of the screen; hdc is not looked at.
const char* wglGetExtensionsStringARB(HDC hdc);
// The attribute-list choice over the screen's configs; at most nMaxFormats numbers, best first.
BOOL wglChoosePixelFormatARB(HDC hdc, const int* piAttribIList, const float* pfAttribFList,
                             UINT nMaxFormats, int* piFormats, UINT* nNumFormats);
