// The single-sample reference picture of the quad grid (see reference_render.h).
// e2e_common.h brings gtest, whose names Xlib's macros would break: it comes first.
#include "e2e_common.h"
#include "reference_render.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <chrono>
#include <thread>

namespace e2e {

namespace {

// Errors of the reference window's set-up are reported through the result, not by Xlib's exit.
int QuietXError(Display*, XErrorEvent*) { return 0; }

// The grid as the viewer draws it: cell (a, d) translated to (2a, 2d, -5), turned about z,
// corners red, green, blue, white.
void DrawGrid(float angle) {
    // The counters step through whole numbers, which a float holds exactly, so each loop runs 20
    // times, from -10 to 9.
    for (float a = -10.0f; a < 10.0f; a += 1.0f) {
        for (float d = -10.0f; d < 10.0f; d += 1.0f) {
            glPushMatrix();
            // The vertices below already contain a and d, so the two offsets add up. With no turn,
            // cell (0, 0) spans x from 0 to 2 and cell (1, 0) spans 2 + 1 = 3 to 5, which leaves a
            // gap of one unit. The turn acts before the translation and about the local origin,
            // not the cell's centre, so cells with a large a or d swing along a wide arc.
            glTranslatef(2 * a, 2 * d, -5.0f);
            glRotatef(angle, 0.0f, 0.0f, 1.0f);
            glBegin(GL_QUADS);
            glColor3f(1, 0, 0);
            glVertex3f(a, d, 0);
            glColor3f(0, 1, 0);
            glVertex3f(a + 2, d, 0);
            glColor3f(0, 0, 1);
            glVertex3f(a + 2, d + 2, 0);
            glColor3f(1, 1, 1);
            glVertex3f(a, d + 2, 0);
            glEnd();
            glPopMatrix();
        }
    }
}

}  // namespace

// Drawing goes through a display connection of its own, while the picture is read back from the
// screen through x. The window therefore has to stay up until a capture has succeeded or timed
// out.
bool RenderSingleSampleGrid(xdriver::XDriver& x, double angleDeg, xdriver::Image* out,
                            std::string* error) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        *error = "cannot open the display";
        return false;
    }
    // The handler applies to the whole process, so every path from here on must reach the restore
    // at the end; the return above comes before it is replaced.
    XErrorHandler old = XSetErrorHandler(QuietXError);
    int screen = DefaultScreen(dpy);
    // GLX treats the value for GLX_SAMPLE_BUFFERS as a minimum, so 0 still lets multisampled
    // configs through. The loop below filters them out.
    const int attribs[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                           GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                           GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_SAMPLE_BUFFERS, 0, None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, attribs, &n);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; configs && i < n && !chosen; ++i) {
        // Starting at -1 makes a failed query reject the config, because buffers must then equal
        // 0.
        int buffers = -1, samples = -1;
        glXGetFBConfigAttrib(dpy, configs[i], GLX_SAMPLE_BUFFERS, &buffers);
        glXGetFBConfigAttrib(dpy, configs[i], GLX_SAMPLES, &samples);
        XVisualInfo* vi = glXGetVisualFromFBConfig(dpy, configs[i]);
        if (buffers == 0 && samples <= 1 && vi) chosen = configs[i];
        if (vi) XFree(vi);
    }
    bool ok = false;
    // The loop freed its visuals, so the chosen one is fetched again. A null vi also stands for
    // "no config found" below.
    XVisualInfo* vi = chosen ? glXGetVisualFromFBConfig(dpy, chosen) : nullptr;
    Window win = 0;
    Colormap cmap = 0;
    GLXContext ctx = nullptr;
    if (!vi) {
        *error = "no single-sample, double-buffered RGB visual";
    } else {
        XSetWindowAttributes swa{};
        cmap = XCreateColormap(dpy, RootWindow(dpy, screen), vi->visual, AllocNone);
        swa.colormap = cmap;
        swa.border_pixel = 0;
        swa.background_pixel = 0;
        // StructureNotifyMask has to be selected before the window is mapped, or the MapNotify
        // awaited below would not be delivered.
        swa.event_mask = StructureNotifyMask | ExposureMask;
        // NOTE: a window with a visual other than its parent's needs its own colormap and a
        // border pixel, or XCreateWindow fails with BadMatch.
        win = XCreateWindow(dpy, RootWindow(dpy, screen), 128, 128, 1024, 768, 0, vi->depth,
                            InputOutput, vi->visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask,
                            &swa);
        XMapRaised(dpy, win);
        // Wait for the map before drawing: a swap into an unmapped window shows nothing.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAppearMs);
        bool mapped = false;
        while (!mapped && std::chrono::steady_clock::now() < deadline) {
            // This check does not block, so the deadline still holds when the event never comes.
            XEvent ev;
            while (XCheckTypedWindowEvent(dpy, win, MapNotify, &ev)) mapped = true;
            if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ctx = glXCreateNewContext(dpy, chosen, GLX_RGBA_TYPE, nullptr, True);
        if (!mapped) {
            *error = "the reference window was not mapped";
        } else if (!ctx || !glXMakeCurrent(dpy, win, ctx)) {
            *error = "no GL context for the reference window";
        } else {
            glViewport(0, 0, 1024, 768);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(45.0, 1024.0 / 768.0, static_cast<double>(0.1f), 100.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // The camera stays at the bottom of the modelview stack; DrawGrid pushes and pops
            // around each cell to return to it.
            gluLookAt(0, 5, 10, 0, 0, 0, 0, 1, 0);
            glShadeModel(GL_SMOOTH);
            glClearColor(0, 0, 0, 0.5f);
            glClearDepth(1.0);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDisable(GL_MULTISAMPLE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            DrawGrid(static_cast<float>(angleDeg));
            glXSwapBuffers(dpy, win);
            // The capture uses another connection, so the drawing and this connection's requests
            // are completed before the first read.
            glFinish();
            XSync(dpy, False);
            xdriver::Rect r{128, 128, 1024, 768};
            ok = xdriver::WaitUntil(
                [&] {
                    *out = x.CaptureRect(r);
                    // Looks at every 101st pixel, about 7,800 of the 786,432. One whose channels
                    // sum to more than 30 counts as drawn; an empty or black capture makes the
                    // wait try again.
                    for (size_t i = 0; i < out->rgb.size(); i += 3 * 101) {
                        if (out->rgb[i] + out->rgb[i + 1] + out->rgb[i + 2] > 30) return true;
                    }
                    return false;
                },
                kAppearMs, 10);
            if (!ok) *error = "the reference picture stayed black";
            glXMakeCurrent(dpy, None, nullptr);
        }
    }
    // Each handle is tested because any step above may have been skipped. The context goes before
    // its window, and the window before its colormap.
    if (ctx) glXDestroyContext(dpy, ctx);
    if (win) XDestroyWindow(dpy, win);
    if (cmap) XFreeColormap(dpy, cmap);
    if (vi) XFree(vi);
    if (configs) XFree(configs);
    // Brings in errors from the teardown while the quiet handler is still installed.
    XSync(dpy, False);
    XSetErrorHandler(old);
    XCloseDisplay(dpy);
    return ok;
}

}  // namespace e2e
