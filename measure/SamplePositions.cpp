// Sample positions through glGetMultisamplefv.
#include "measure/SamplePositions.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "platform/offscreen_gl.h"
#include "platform/wingl.h"

const char kSamplePositionOrigin[] = "x right and y up from the pixel's lower left corner, 0 to 1";

namespace {

// Reads "major.minor" at the start of the version string (after "OpenGL ES " on ES).
bool VersionAtLeast(int nMajorWanted, int nMinorWanted) {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!v) return false;
    if (std::strncmp(v, "OpenGL ES ", 10) == 0) v += 10;
    int major = 0, minor = 0;
    if (std::sscanf(v, "%d.%d", &major, &minor) != 2) return false;
    return major > nMajorWanted || (major == nMajorWanted && minor >= nMinorWanted);
}

bool HasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (list) return ExtensionListHasWord(list, name);
    return false;
}

PFNGLGETMULTISAMPLEFVPROC MultisampleQuery() {
    if (!VersionAtLeast(3, 2) && !HasExtension("GL_ARB_texture_multisample")) return nullptr;
    return reinterpret_cast<PFNGLGETMULTISAMPLEFVPROC>(wglGetProcAddress("glGetMultisamplefv"));
}

}  // namespace

bool CanQuerySamplePositions() { return MultisampleQuery() != nullptr; }

bool CurrentSamplePositions(int* pnSamples, std::vector<SamplePoint>* pPositions) {
    PFNGLGETMULTISAMPLEFVPROC getMultisamplefv = MultisampleQuery();
    if (!getMultisamplefv) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    pPositions->clear();
    for (GLint i = 0; i < samples; ++i) {
        GLfloat at[2] = {0.0f, 0.0f};
        getMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), at);
        pPositions->push_back(SamplePoint{at[0], at[1]});
    }
    *pnSamples = samples;
    return glGetError() == GL_NO_ERROR;
}

bool FramebufferSamplePositions(int nSamples, int* pnSamples, std::vector<SamplePoint>* pPositions) {
    if (!VersionAtLeast(3, 0) && !HasExtension("GL_ARB_framebuffer_object")) return false;
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(wglGetProcAddress("glGenFramebuffers"));
    auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(wglGetProcAddress("glDeleteFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(wglGetProcAddress("glBindFramebuffer"));
    auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(wglGetProcAddress("glGenRenderbuffers"));
    auto deleteRenderbuffers =
        reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(wglGetProcAddress("glDeleteRenderbuffers"));
    auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(wglGetProcAddress("glBindRenderbuffer"));
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(
        wglGetProcAddress("glRenderbufferStorageMultisample"));
    auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(wglGetProcAddress("glFramebufferRenderbuffer"));
    auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(wglGetProcAddress("glCheckFramebufferStatus"));
    if (!genFramebuffers || !deleteFramebuffers || !bindFramebuffer || !genRenderbuffers || !deleteRenderbuffers ||
        !bindRenderbuffer || !storage || !attach || !status)
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0, colour = 0;
    genFramebuffers(1, &framebuffer);
    genRenderbuffers(1, &colour);
    bindRenderbuffer(GL_RENDERBUFFER, colour);
    storage(GL_RENDERBUFFER, nSamples, GL_RGBA8, 4, 4);
    bindRenderbuffer(GL_RENDERBUFFER, 0);
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    bool bOk = status(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
               CurrentSamplePositions(pnSamples, pPositions);
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    deleteFramebuffers(1, &framebuffer);
    deleteRenderbuffers(1, &colour);
    return bOk;
}

bool FormatSamplePositions(int nPixelFormat, int* pnSamples, std::vector<SamplePoint>* pPositions) {
    if (!CreateFormatGLContext(nPixelFormat)) return false;
    bool bOk = CurrentSamplePositions(pnSamples, pPositions);
    DestroyFormatGLContext();
    return bOk;
}

std::string DescribeSamplePositions(const std::vector<SamplePoint>& positions) {
    std::string out;
    char sz[48];
    for (const SamplePoint& p : positions) {
        std::snprintf(sz, sizeof sz, "%s(%.3f, %.3f)", out.empty() ? "" : " ", p.x, p.y);
        out += sz;
    }
    return out;
}
