// Device contexts of windows, the GL surface of a window, buffer swaps and the wgl* context calls,
// all on GLX.
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel_format.h"
#include "platform_internal.h"
#include "wingl.h"

// A rendering context. Records stay allocated after wglDeleteContext (flagged deleted), so that a
// stale handle is recognised instead of dereferenced.
struct GLContextRecord {
    GLXContext context = nullptr;
    bool deleted = false;
    bool foreign = false;  // made outside wglCreateContext and only reported by wglGetCurrentContext
};

namespace {

// The device contexts and rendering contexts of the process. It lives until the process ends and
// is never destroyed: handles stay checkable during static destruction, and the records it holds
// stay reachable (they are never freed on purpose).
struct GLTables {
    DeviceContext screenDC{DeviceContext::Kind::Screen, nullptr, nullptr};
    std::vector<DeviceContext*> windowDCs;  // every window DC made by GetDC
    std::vector<GLContextRecord*> contexts; // every context record, deleted ones included
    HDC currentDC = nullptr;                // the DC last made current by wglMakeCurrent
    HGLRC currentRC = nullptr;              // the context last made current by wglMakeCurrent
};
GLTables& g_gl = *new GLTables();

// True for a DC made by GetDC for a window.
bool IsWindowDC(HDC hdc) {
    return hdc && std::find(g_gl.windowDCs.begin(), g_gl.windowDCs.end(), hdc) != g_gl.windowDCs.end();
}

// The live window of a window DC, or null.
HWND LiveWindowOf(HDC hdc) {
    if (!IsWindowDC(hdc) || !IsWindow(hdc->hwnd)) return nullptr;
    return hdc->hwnd;
}

// True for a context record this layer made that has not been deleted.
bool IsLiveContext(HGLRC rc) {
    return rc && std::find(g_gl.contexts.begin(), g_gl.contexts.end(), rc) != g_gl.contexts.end() &&
           !rc->deleted;
}

// Releases whatever context is current on this thread, ignoring X errors of a drawable that is gone.
void ReleaseCurrent(Display* dpy) {
    if (!glXGetCurrentContext()) return;
    // NOTE: the current drawable may already be destroyed (its window went first); GLX then
    // raises GLXBadDrawable while unbinding, which must not reach the default error report.
    BeginErrorTrap();
    glXMakeContextCurrent(dpy, None, None, nullptr);
    EndErrorTrap();
}

}  // namespace

// The window's own device context, made on first use; GetDC(NULL) is the screen's.
HDC GetDC(HWND hWnd) {
    if (!hWnd) return &g_gl.screenDC;
    if (!IsWindow(hWnd)) return nullptr;
    if (!hWnd->ownDC) {
        DeviceContext* dc = new DeviceContext;
        dc->kind = DeviceContext::Kind::Window;
        dc->hwnd = hWnd;
        hWnd->ownDC = dc;
        g_gl.windowDCs.push_back(dc);
    }
    return hWnd->ownDC;
}

// Releasing a window's own DC (or the screen DC) succeeds and does nothing, even after the window
// is gone; anything else is not a DC that GetDC gave out.
int ReleaseDC(HWND /*hWnd*/, HDC hDC) {
    if (hDC == &g_gl.screenDC || IsWindowDC(hDC)) return 1;
    return 0;
}

// The best single-sample format for the descriptor; 0 when none meets it.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (!ppfd || (hdc != &g_gl.screenDC && !LiveWindowOf(hdc))) return 0;
    return ChooseDescriptorFormat(ScreenFBConfigRecords(), *ppfd);
}

// Sets the window's format once and makes its GL surface: a child window with the config's visual.
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* /*ppfd*/) {
    HWND hwnd = LiveWindowOf(hdc);
    Display* dpy = PlatformDisplay();
    if (!hwnd || !dpy || !hwnd->xwin) return FALSE;
    const std::vector<FBConfigRecord>& records = ScreenFBConfigRecords();
    if (format < 1 || format > static_cast<int>(records.size())) return FALSE;
    if (hwnd->pixelFormat != 0) return hwnd->pixelFormat == format ? TRUE : FALSE;
    const FBConfigRecord& record = records[static_cast<size_t>(format - 1)];
    GLXFBConfig config = PlatformFBConfigAt(format);
    if (!config || !record.rgba || !(record.drawableTypes & kDrawWindow) || !record.hasVisual)
        return FALSE;
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
    if (!vi) return FALSE;

    BeginErrorTrap();
    Colormap colormap = XCreateColormap(dpy, hwnd->xwin, vi->visual, AllocNone);
    XSetWindowAttributes attrs{};
    // NOTE: the surface's visual differs from the frame's, so X wants a colormap made for that
    // visual and a border pixel, or XCreateWindow fails with BadMatch.
    attrs.colormap = colormap;
    attrs.border_pixel = 0;
    // NOTE: the surface selects no input, so pointer and key events propagate to the frame
    // window, whose code turns them into messages; it selects its own structure events, so that
    // its destruction by another client is seen.
    attrs.event_mask = StructureNotifyMask;
    unsigned width = static_cast<unsigned>(std::max(hwnd->clientWidth, 1));
    unsigned height = static_cast<unsigned>(std::max(hwnd->clientHeight, 1));
    Window surface = XCreateWindow(dpy, hwnd->xwin, 0, 0, width, height, 0, vi->depth, InputOutput,
                                   vi->visual, CWColormap | CWBorderPixel | CWEventMask, &attrs);
    if (surface) XMapWindow(dpy, surface);
    int error = EndErrorTrap();
    XFree(vi);
    if (error != 0 || !surface) {
        BeginErrorTrap();
        if (surface) XDestroyWindow(dpy, surface);
        XFreeColormap(dpy, colormap);
        EndErrorTrap();
        ReportPlatformError("SetPixelFormat", "cannot make the GL surface window");
        return FALSE;
    }
    hwnd->glSurface = surface;
    hwnd->glColormap = colormap;
    hwnd->pixelFormat = format;
    PlatformAssociate(surface, hwnd);
    return TRUE;
}

// Presents the back buffer of the window's surface.
BOOL SwapBuffers(HDC hdc) {
    HWND hwnd = LiveWindowOf(hdc);
    Display* dpy = PlatformDisplay();
    if (!hwnd || !dpy || !hwnd->glSurface) return FALSE;
    // No error trap here: its two round trips would cost every frame, and the surface is known to
    // exist while its window is live.
    glXSwapBuffers(dpy, hwnd->glSurface);
    return TRUE;
}

// A new GLX context on the config of the window's format; null when the DC has no format.
HGLRC wglCreateContext(HDC hdc) {
    HWND hwnd = LiveWindowOf(hdc);
    Display* dpy = PlatformDisplay();
    if (!hwnd || !dpy || hwnd->pixelFormat == 0 || !hwnd->glSurface) return nullptr;
    GLXFBConfig config = PlatformFBConfigAt(hwnd->pixelFormat);
    if (!config) return nullptr;
    BeginErrorTrap();
    PlatformCheckConnection();
    GLXContext context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
    int error = EndErrorTrap();
    if (!context || error != 0) {
        ReportPlatformError("wglCreateContext", "cannot make a GLX context");
        return nullptr;
    }
    GLContextRecord* rc = new GLContextRecord;
    rc->context = context;
    g_gl.contexts.push_back(rc);
    return rc;
}

// Makes the context current on the DC's surface; (NULL, NULL) or a null context releases.
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    Display* dpy = PlatformDisplay();
    if (!hglrc) {
        if (dpy) ReleaseCurrent(dpy);
        g_gl.currentDC = nullptr;
        g_gl.currentRC = nullptr;
        return TRUE;
    }
    HWND hwnd = LiveWindowOf(hdc);
    if (!dpy || !hwnd || !hwnd->glSurface || !IsLiveContext(hglrc) || hglrc->foreign) return FALSE;
    BeginErrorTrap();
    Bool made = glXMakeContextCurrent(dpy, hwnd->glSurface, hwnd->glSurface, hglrc->context);
    int error = EndErrorTrap();
    if (!made || error != 0) return FALSE;
    g_gl.currentDC = hdc;
    g_gl.currentRC = hglrc;
    return TRUE;
}

// Destroys the context (releasing it first when it is current).
BOOL wglDeleteContext(HGLRC hglrc) {
    if (!IsLiveContext(hglrc) || hglrc->foreign) return FALSE;
    Display* dpy = PlatformDisplay();
    if (!dpy) return FALSE;
    if (glXGetCurrentContext() == hglrc->context) ReleaseCurrent(dpy);
    BeginErrorTrap();
    glXDestroyContext(dpy, hglrc->context);
    EndErrorTrap();
    hglrc->deleted = true;
    hglrc->context = nullptr;
    if (g_gl.currentRC == hglrc) {
        g_gl.currentRC = nullptr;
        g_gl.currentDC = nullptr;
    }
    return TRUE;
}

// The DC last made current, while its context is still the current one.
HDC wglGetCurrentDC() {
    GLXContext current = glXGetCurrentContext();
    if (!current || !g_gl.currentRC || g_gl.currentRC->context != current) return nullptr;
    return g_gl.currentDC;
}

// The current context; a GLX context made elsewhere gets a record of its own on first sight.
HGLRC wglGetCurrentContext() {
    GLXContext current = glXGetCurrentContext();
    if (!current) return nullptr;
    for (GLContextRecord* rc : g_gl.contexts)
        if (!rc->deleted && rc->context == current) return rc;
    return PlatformAdoptForeignContext(current);
}

// The layer's own extension functions, or GL entry points through GLX; null without a current context.
PROC wglGetProcAddress(LPCSTR name) {
    if (!name || !glXGetCurrentContext()) return nullptr;
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        return reinterpret_cast<PROC>(&wglGetExtensionsStringARB);
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        return reinterpret_cast<PROC>(&wglChoosePixelFormatARB);
    return reinterpret_cast<PROC>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// A record for a GLX context made outside wglCreateContext.
HGLRC PlatformAdoptForeignContext(void* glxContext) {
    GLXContext context = static_cast<GLXContext>(glxContext);
    for (GLContextRecord* rc : g_gl.contexts)
        if (!rc->deleted && rc->context == context) return rc;
    GLContextRecord* rc = new GLContextRecord;
    rc->context = context;
    rc->foreign = true;
    g_gl.contexts.push_back(rc);
    return rc;
}

// Forgets an adopted context (its owner destroys the GLX context itself).
void PlatformForgetForeignContext(HGLRC hglrc) {
    if (!IsLiveContext(hglrc) || !hglrc->foreign) return;
    hglrc->deleted = true;
    hglrc->context = nullptr;
}

// Keeps the surface the size of the window's client area.
void PlatformResizeSurface(HWND hWnd, int width, int height) {
    Display* dpy = PlatformDisplay();
    if (!hWnd || !dpy || !hWnd->glSurface) return;
    XResizeWindow(dpy, hWnd->glSurface, static_cast<unsigned>(std::max(width, 1)),
                  static_cast<unsigned>(std::max(height, 1)));
}

// Destroys the window's surface before its X window goes.
void PlatformDestroySurface(HWND hWnd) {
    Display* dpy = PlatformDisplay();
    if (!hWnd || !dpy || !hWnd->glSurface) return;
    // NOTE: GLX keeps using the current drawable; destroying the window under a current context
    // leaves the driver with a dead drawable, and the later release (or any GL call) fails with
    // GLXBadDrawable or crashes in the driver. So release the context first.
    if (glXGetCurrentContext() && glXGetCurrentDrawable() == hWnd->glSurface) ReleaseCurrent(dpy);
    PlatformDissociate(hWnd->glSurface);
    BeginErrorTrap();
    XDestroyWindow(dpy, hWnd->glSurface);
    if (hWnd->glColormap) XFreeColormap(dpy, hWnd->glColormap);
    EndErrorTrap();
    hWnd->glSurface = 0;
    hWnd->glColormap = 0;
}
