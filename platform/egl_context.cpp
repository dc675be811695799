// The surfaceless EGL context: no display, no surface; the GL calls of the process go to it
// while it is current (the GL library dispatches to whichever context is current).
#include "egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>

#include <cstring>

#include "wingl.h"

namespace {

// Set together with g_context once creation has fully succeeded, and cleared together with it;
// g_context alone is tested to tell whether a context exists.
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLContext g_context = EGL_NO_CONTEXT;

// Always returns false, so a failing step can store its reason and return in one expression.
bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

}  // namespace

bool CreateSurfacelessGLContext(std::string* why) {
    // A repeat call builds nothing new: it binds the existing context to the calling thread, since
    // being current is per-thread state in EGL.
    if (g_context != EGL_NO_CONTEXT)
        return eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context) == EGL_TRUE ||
               Fail(why, "the EGL context cannot be made current again");
    // NOTE: client extensions are queried on EGL_NO_DISPLAY; an EGL without them returns null and
    // flags EGL_BAD_DISPLAY, which is harmless here.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!ExtensionListHasWord(client, "EGL_MESA_platform_surfaceless"))
        return Fail(why, "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)");
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return Fail(why, "EGL lacks eglGetPlatformDisplayEXT");
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return Fail(why, "no surfaceless EGL display");
    EGLint major = 0, minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE) return Fail(why, "the surfaceless EGL display does not initialise");
    // This list belongs to the display and can be read only after eglInitialize; from here on,
    // each failure must also terminate the display.
    if (!ExtensionListHasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        eglTerminate(display);
        return Fail(why, "EGL cannot make a context current without a surface");
    }
    // eglCreateContext makes a context for the API bound to the thread, which starts as OpenGL ES,
    // so this has to come first.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        eglTerminate(display);
        return Fail(why, "EGL offers no desktop OpenGL");
    }
    // The surface type defaults to EGL_WINDOW_BIT; the explicit 0 keeps configs without window
    // support eligible. The colour sizes are minimums.
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                              EGL_BLUE_SIZE, 8, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also returns EGL_TRUE when nothing matches, with count 0, hence the second
    // test.
    if (eglChooseConfig(display, attribs, &config, 1, &count) != EGL_TRUE || count < 1) {
        eglTerminate(display);
        return Fail(why, "no EGL config for desktop OpenGL");
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return Fail(why, "no EGL context for desktop OpenGL");
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return Fail(why, "the EGL context cannot be made current");
    }
    g_display = display;
    g_context = context;
    return true;
}

void DestroySurfacelessGLContext() {
    if (g_context == EGL_NO_CONTEXT) return;
    // A context that is still current would only be marked for deletion, so it is unbound before
    // being destroyed.
    eglMakeCurrent(g_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(g_display, g_context);
    eglTerminate(g_display);
    eglReleaseThread();
    g_context = EGL_NO_CONTEXT;
    g_display = EGL_NO_DISPLAY;
}

bool GLContextIsCurrent() {
    if (glXGetCurrentContext()) return true;
    // With no context at all both sides would equal EGL_NO_CONTEXT, so the first test keeps that
    // case from counting as current.
    return g_context != EGL_NO_CONTEXT && eglGetCurrentContext() == g_context;
}
