// A current OpenGL context that needs no display at all: Mesa's EGL surfaceless platform, for
// tools that upload textures (the model inspector) where no X server runs.
#pragma once

#include <string>

// Makes a current OpenGL (compatibility) context on the EGL surfaceless platform. Returns false,
// with the reason in *why when given, where EGL, the platform or a usable config is missing.
// Calling it again while the context exists makes it current again.
bool CreateSurfacelessGLContext(std::string* why = nullptr);

// Releases and destroys that context (nothing when none exists).
void DestroySurfacelessGLContext();

// True while any OpenGL context of this process is current: one made through GLX (windows,
// offscreen pbuffers) or the surfaceless EGL one.
bool GLContextIsCurrent();
