// The offscreen GL context of tools and tests: a pbuffer (or unmapped window) with a GLX context.
#include "offscreen_gl.h"

#include <GL/glx.h>

#include "pixel_format.h"
#include "platform_internal.h"

namespace {

// Gives callers a current OpenGL context with nothing shown on screen, from two separate sets of
// state. The g_ globals hold one context on a pbuffer, or on a hidden window as the fallback,
// which repeated create calls reuse. g_format holds the context of one pixel format, replaced by
// the next successful create call, together with the context it displaced. Either kind is
// registered with the wgl side once it is current and unregistered before it is destroyed. A
// displaced context must outlive the format context made over it, so the format context is
// destroyed first.
const int kOffscreenWidth = 256;
const int kOffscreenHeight = 256;

GLXContext g_context = nullptr;
// At most one of g_pbuffer and g_window is set, and 0 means absent; g_colormap goes with the
// window.
GLXPbuffer g_pbuffer = 0;
Window g_window = 0;
Colormap g_colormap = 0;
HGLRC g_record = nullptr;

// Picks a single-sample RGBA config with depth and stencil that can draw to the given drawable type.
GLXFBConfig ChooseOffscreenConfig(Display* dpy, int screen, int drawableBit) {
    // The sizes are minimums, so a config with a 24-bit depth buffer also matches the 16 asked for
    // here.
    const int attribs[] = {GLX_DRAWABLE_TYPE, drawableBit, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                           GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                           GLX_DEPTH_SIZE, 16, GLX_SAMPLE_BUFFERS, 0, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, attribs, &count);
    GLXFBConfig chosen = nullptr;
    // GLX sorts the matches best first. Freeing the array does not invalidate the config handle
    // taken from it.
    if (configs && count > 0) chosen = configs[0];
    if (configs) XFree(configs);
    return chosen;
}

// Makes an unmapped window with the config's visual; returns 0 on failure.
Window CreateHiddenWindow(Display* dpy, int screen, GLXFBConfig config, Colormap* pColormap) {
    XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, config);
    if (!vi) return 0;
    Window root = RootWindow(dpy, screen);
    // One trap covers both the colormap and the window, since a refused colormap makes the window
    // request fail too.
    BeginErrorTrap();
    *pColormap = XCreateColormap(dpy, root, vi->visual, AllocNone);
    XSetWindowAttributes attrs{};
    // NOTE: a visual other than the root's needs its own colormap and a border pixel, or
    // XCreateWindow fails with BadMatch.
    attrs.colormap = *pColormap;
    attrs.border_pixel = 0;
    Window win = XCreateWindow(dpy, root, 0, 0, kOffscreenWidth, kOffscreenHeight, 0, vi->depth,
                               InputOutput, vi->visual, CWColormap | CWBorderPixel, &attrs);
    // Xlib hands out the window id before the server has accepted the request, so a nonzero win
    // proves nothing and the trapped error decides.
    int error = EndErrorTrap();
    XFree(vi);
    if (error != 0) {
        // Either id may name something the server never created, and freeing it would raise a new
        // X error, hence a second trap.
        BeginErrorTrap();
        if (win) XDestroyWindow(dpy, win);
        if (*pColormap) XFreeColormap(dpy, *pColormap);
        EndErrorTrap();
        *pColormap = 0;
        return 0;
    }
    return win;
}

// Frees whatever part of the offscreen set-up exists.
void FreeOffscreen(Display* dpy) {
    if (g_record) {
        PlatformForgetForeignContext(g_record);
        g_record = nullptr;
    }
    BeginErrorTrap();
    if (g_context) {
        // Another context that is current at this point is left alone; only our own is released
        // before it is destroyed.
        if (glXGetCurrentContext() == g_context) glXMakeContextCurrent(dpy, None, None, nullptr);
        glXDestroyContext(dpy, g_context);
    }
    if (g_pbuffer) glXDestroyPbuffer(dpy, g_pbuffer);
    if (g_window) XDestroyWindow(dpy, g_window);
    if (g_colormap) XFreeColormap(dpy, g_colormap);
    EndErrorTrap();
    g_context = nullptr;
    g_pbuffer = 0;
    g_window = 0;
    g_colormap = 0;
}

}  // namespace

// Makes (or makes current again) the offscreen context.
bool CreateOffscreenGLContext() {
    Display* dpy = PlatformDisplay();
    if (!dpy) return false;
    int screen = PlatformScreen();
    if (g_context) {
        // The drawable must be the one the context was first bound to, so the pbuffer wins
        // whenever it exists.
        GLXDrawable drawable = g_pbuffer ? g_pbuffer : g_window;
        return glXMakeContextCurrent(dpy, drawable, drawable, g_context) == True;
    }

    GLXFBConfig config = ChooseOffscreenConfig(dpy, screen, GLX_PBUFFER_BIT);
    if (config) {
        const int pbufferAttribs[] = {GLX_PBUFFER_WIDTH, kOffscreenWidth, GLX_PBUFFER_HEIGHT,
                                      kOffscreenHeight, None};
        BeginErrorTrap();
        g_pbuffer = glXCreatePbuffer(dpy, config, pbufferAttribs);
        if (EndErrorTrap() != 0) g_pbuffer = 0;
    }
    // Reached both when no config offers pbuffers and when the server refused the pbuffer. The
    // config is chosen anew because the window and the context must be made from a matching one.
    if (!g_pbuffer) {
        config = ChooseOffscreenConfig(dpy, screen, GLX_WINDOW_BIT);
        if (!config) {
            ReportPlatformError("offscreen GL", "no usable GLX config");
            return false;
        }
        g_window = CreateHiddenWindow(dpy, screen, config, &g_colormap);
        if (!g_window) {
            ReportPlatformError("offscreen GL", "cannot make a window");
            return false;
        }
    }

    BeginErrorTrap();
    // No objects are shared with another context, and True only asks for direct rendering.
    g_context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
    if (EndErrorTrap() != 0) g_context = nullptr;
    if (!g_context) {
        ReportPlatformError("offscreen GL", "cannot make a GLX context");
        // Also drops the pbuffer or window made above, so that a later call starts from nothing.
        FreeOffscreen(dpy);
        return false;
    }
    GLXDrawable drawable = g_pbuffer ? g_pbuffer : g_window;
    BeginErrorTrap();
    Bool made = glXMakeContextCurrent(dpy, drawable, drawable, g_context);
    int error = EndErrorTrap();
    if (!made || error != 0) {
        ReportPlatformError("offscreen GL", "cannot make the context current");
        FreeOffscreen(dpy);
        return false;
    }
    // Known to the wgl calls, so that wglGetCurrentContext reports it while it is current.
    g_record = PlatformAdoptForeignContext(g_context);
    glViewport(0, 0, kOffscreenWidth, kOffscreenHeight);
    return true;
}

// Releases and destroys the offscreen context.
void DestroyOffscreenGLContext() {
    // Testing the drawables as well as the context lets a partial set-up be freed too.
    if (!g_context && !g_pbuffer && !g_window) return;
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    FreeOffscreen(dpy);
}

namespace {

// The context of one pixel format, and what was current before it.
struct FormatContext {
    GLXContext context = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    HGLRC record = nullptr;
    GLXContext previousContext = nullptr;
    GLXDrawable previousDraw = 0;
    GLXDrawable previousRead = 0;
};
FormatContext g_format;

// Undoes any stage of CreateFormatGLContext, so its failure paths call it as well. It puts the
// displaced context back and then frees what exists.
void FreeFormatContext(Display* dpy) {
    if (g_format.record) {
        PlatformForgetForeignContext(g_format.record);
        g_format.record = nullptr;
    }
    BeginErrorTrap();
    // The switch comes before the destruction, because GLX keeps a destroyed context alive for as
    // long as it is current.
    if (g_format.previousContext) {
        glXMakeContextCurrent(dpy, g_format.previousDraw, g_format.previousRead, g_format.previousContext);
    } else if (glXGetCurrentContext() == g_format.context) {
        glXMakeContextCurrent(dpy, None, None, nullptr);
    }
    if (g_format.context) glXDestroyContext(dpy, g_format.context);
    if (g_format.window) XDestroyWindow(dpy, g_format.window);
    if (g_format.colormap) XFreeColormap(dpy, g_format.colormap);
    EndErrorTrap();
    // Clears the saved context too, so a later call cannot restore a stale one.
    g_format = FormatContext();
}

}  // namespace

bool CreateFormatGLContext(int nPixelFormat) {
    Display* dpy = PlatformDisplay();
    if (!dpy) return false;
    // Freeing the earlier format context first restores what it displaced. With context A current,
    // asking for format 1 and then format 2 goes back to A here, so A is saved again below rather
    // than the context of format 1.
    if (g_format.context) FreeFormatContext(dpy);
    GLXFBConfig config = PlatformFBConfigAt(nPixelFormat);
    if (!config) return false;
    // Saved before anything is made, so that every failure below can restore it. The draw and read
    // drawables are kept apart because GLX allows them to differ.
    g_format.previousContext = glXGetCurrentContext();
    g_format.previousDraw = glXGetCurrentDrawable();
    g_format.previousRead = glXGetCurrentReadDrawable();
    g_format.window = CreateHiddenWindow(dpy, PlatformScreen(), config, &g_format.colormap);
    if (!g_format.window) {
        FreeFormatContext(dpy);
        return false;
    }
    BeginErrorTrap();
    g_format.context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
    if (EndErrorTrap() != 0) g_format.context = nullptr;
    if (!g_format.context) {
        FreeFormatContext(dpy);
        return false;
    }
    BeginErrorTrap();
    Bool made = glXMakeContextCurrent(dpy, g_format.window, g_format.window, g_format.context);
    int error = EndErrorTrap();
    if (!made || error != 0) {
        FreeFormatContext(dpy);
        return false;
    }
    g_format.record = PlatformAdoptForeignContext(g_format.context);
    return true;
}

void DestroyFormatGLContext() {
    // A failed create has already reset g_format, so calling this after one does nothing and
    // leaves the current context as it is.
    if (!g_format.context && !g_format.window) return;
    Display* dpy = PlatformDisplay();
    if (!dpy) return;
    FreeFormatContext(dpy);
}
