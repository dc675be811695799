// The GL entry points beyond OpenGL 1.1 that the program uses, loaded once per rendering context
// into one table, with the one reading of the context's version string. Every caller asks for
// the table of the current context; a context's table is made at its first request and kept
// (context records are never reused, so a table never outlives the context it was made for).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "wintypes.h"

// Reads "major.minor" from the start of a GL_VERSION string, also behind an "OpenGL ES "
// prefix ("4.5 (Compatibility Profile) Mesa 22.3.6", "OpenGL ES 3.2 Mesa", "2.1.2 NVIDIA");
// false, with 0.0, for a null pointer or text without such a number.
bool ParseGLVersion(const char* pszVersion, int* pnMajor, int* pnMinor);

struct GLFunctions {
    bool bLoaded = false;  // false: there was no current context
    int nMajor = 0;        // the context's version
    int nMinor = 0;

    bool AtLeast(int nMajorWanted, int nMinorWanted) const {
        return nMajor > nMajorWanted || (nMajor == nMajorWanted && nMinor >= nMinorWanted);
    }

    // Buffer objects: OpenGL 1.5, or GL_ARB_vertex_buffer_object on 1.2 and later (the ARB names).
    bool bBufferObjects = false;
    PFNGLGENBUFFERSPROC genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLDRAWRANGEELEMENTSPROC drawRangeElements = nullptr;

    // Framebuffer objects with multisample renderbuffers and blits: OpenGL 3.0 or
    // GL_ARB_framebuffer_object.
    bool bFramebufferObjects = false;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    // The internal-format query (OpenGL 4.2 or GL_ARB_internalformat_query): the sample counts
    // a format supports.
    bool bInternalformatQuery = false;
    PFNGLGETINTERNALFORMATIVPROC getInternalformativ = nullptr;

    // Where the samples of the current framebuffer lie (OpenGL 3.2 or GL_ARB_texture_multisample).
    PFNGLGETMULTISAMPLEFVPROC getMultisamplefv = nullptr;

    // Sample shading (OpenGL 4.0, or GL_ARB_sample_shading under its ARB name).
    bool bSampleShading = false;
    PFNGLMINSAMPLESHADINGPROC minSampleShading = nullptr;

    // GLSL programs (OpenGL 2.0).
    bool bShaders = false;
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLUNIFORM2FPROC uniform2f = nullptr;
};

// The table of the current context; an empty one (nothing available) without a current context.
const GLFunctions& CurrentGLFunctions();
