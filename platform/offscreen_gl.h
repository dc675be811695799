// A current OpenGL context without a visible window, for tools and tests that need GL calls
// (texture uploads, reading pictures back) but show nothing.
#pragma once

// Makes a current GL context (compatibility profile) on a pbuffer of the default screen, or on an
// unmapped window when pbuffers are not offered. Returns false when there is no display or no
// usable GLX config. Calling it again while a context exists makes that context current again.
bool CreateOffscreenGLContext();

// Releases and destroys the context made by CreateOffscreenGLContext (nothing when none exists).
void DestroyOffscreenGLContext();
