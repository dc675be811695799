// A current OpenGL context without a visible window, for tools and tests that need GL calls
// (texture uploads, reading pictures back) but show nothing.
#pragma once

// Makes a current GL context (compatibility profile) on a pbuffer of the default screen, or on an
// unmapped window when pbuffers are not offered. Returns false when there is no display or no
// usable GLX config. Calling it again while a context exists makes that context current again.
bool CreateOffscreenGLContext();

// Releases and destroys the context made by CreateOffscreenGLContext (nothing when none exists).
void DestroyOffscreenGLContext();

// Makes a current GL context on a small unmapped window of the given pixel format (numbered as
// the pixel-format calls count, from 1), to ask what that format gives, such as where its
// samples lie. The context current before is remembered. Returns false, with that context
// still current, when there is no display, no such format or no context can be made.
bool CreateFormatGLContext(int nPixelFormat);

// Destroys the context made by CreateFormatGLContext and makes the one current before current
// again (nothing when none exists).
void DestroyFormatGLContext();
