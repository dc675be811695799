// The unpaced rate of the quad grid on the viewer's own surface (see unpaced_rate.h).
#include "unpaced_rate.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <chrono>

#include "frame/MainFrame.h"

namespace e2e {

namespace {

// Errors of the measurement's set-up are reported through the result, not by Xlib's exit.
int QuietXError(Display*, XErrorEvent*) { return 0; }

// A window-capable GLX config whose visual is the one given; null when there is none.
GLXFBConfig ConfigForVisual(Display* dpy, VisualID visual, GLXFBConfig* configs, int count) {
    for (int i = 0; configs && i < count; ++i) {
        int id = 0, types = 0;
        glXGetFBConfigAttrib(dpy, configs[i], GLX_VISUAL_ID, &id);
        glXGetFBConfigAttrib(dpy, configs[i], GLX_DRAWABLE_TYPE, &types);
        if (static_cast<VisualID>(id) == visual && (types & GLX_WINDOW_BIT)) return configs[i];
    }
    return nullptr;
}

// The frame's GL surface: its first mapped child whose visual belongs to a GLX window config.
Window FindSurface(Display* dpy, Window frame, GLXFBConfig* configs, int count, GLXFBConfig* config,
                   int* width, int* height) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, frame, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes wa;
        if (!XGetWindowAttributes(dpy, children[i], &wa) || wa.map_state != IsViewable) continue;
        GLXFBConfig c = ConfigForVisual(dpy, XVisualIDFromVisual(wa.visual), configs, count);
        if (!c) continue;
        found = children[i];
        *config = c;
        *width = wa.width;
        *height = wa.height;
    }
    if (children) XFree(children);
    return found;
}

// One frame as the viewer's render step draws the grid: clear, projection and camera, the grid
// with multisampling on, swap.
void DrawFrame(Display* dpy, Window surface, CMainFrame& scene, int width, int height) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    scene.ResizeViewport(width, height);
    glEnable(GL_MULTISAMPLE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.DrawQuadGrid();
    glDisable(GL_MULTISAMPLE);
    scene.AdvanceMotion();
    glXSwapBuffers(dpy, surface);
}

}  // namespace

UnpacedRate MeasureUnpacedQuadGrid(Window frame, double minSeconds) {
    UnpacedRate r;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        r.error = "cannot open the display";
        return r;
    }
    XErrorHandler old = XSetErrorHandler(QuietXError);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(dpy, DefaultScreen(dpy), &count);
    GLXFBConfig config = nullptr;
    int width = 0, height = 0;
    Window surface = FindSurface(dpy, frame, configs, count, &config, &width, &height);
    GLXContext ctx = config ? glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    if (!surface) {
        r.error = "the rendering window has no GL surface";
    } else if (!ctx || !glXMakeCurrent(dpy, surface, ctx)) {
        r.error = "no GL context for the rendering window's surface";
    } else {
        // The viewer's state for the quad grid; the frame record is not made into a window.
        CMainFrame scene;
        scene.SetupGLState();
        // Warm-up: the first frames build the renderer's code for this state.
        for (int i = 0; i < 5; ++i) DrawFrame(dpy, surface, scene, width, height);
        glFinish();
        XSync(dpy, False);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        double elapsed = 0;
        while (elapsed < minSeconds) {
            DrawFrame(dpy, surface, scene, width, height);
            ++r.frames;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        }
        // Up to the last frame on screen: the renderer and the server have done their part.
        glFinish();
        XSync(dpy, False);
        r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        r.fps = r.frames / r.seconds;
        r.ok = true;
        glXMakeCurrent(dpy, None, nullptr);
    }
    if (ctx) glXDestroyContext(dpy, ctx);
    if (configs) XFree(configs);
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return r;
}

}  // namespace e2e
