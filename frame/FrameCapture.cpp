// Frame read-back through a resolving framebuffer blit, and the screenshot folder and names.
#include "frame/FrameCapture.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/wingl.h"

namespace {

// Framebuffer-object names and entry points (OpenGL 3.0 / ARB_framebuffer_object).
const GLenum kFramebuffer = 0x8D40;
const GLenum kReadFramebuffer = 0x8CA8;
const GLenum kDrawFramebuffer = 0x8CA9;
const GLenum kRenderbuffer = 0x8D41;
const GLenum kColorAttachment0 = 0x8CE0;
const GLenum kFramebufferComplete = 0x8CD5;
const GLenum kRgba8 = 0x8058;
const GLenum kSampleBuffers = 0x80A8;

typedef void (*PfnGenObjects)(GLsizei, GLuint*);
typedef void (*PfnDeleteObjects)(GLsizei, const GLuint*);
typedef void (*PfnBindObject)(GLenum, GLuint);
typedef void (*PfnRenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
typedef void (*PfnFramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
typedef GLenum (*PfnCheckFramebufferStatus)(GLenum);
typedef void (*PfnBlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                   GLenum);

struct FramebufferCalls {
    PfnGenObjects genFramebuffers = nullptr;
    PfnDeleteObjects deleteFramebuffers = nullptr;
    PfnBindObject bindFramebuffer = nullptr;
    PfnGenObjects genRenderbuffers = nullptr;
    PfnDeleteObjects deleteRenderbuffers = nullptr;
    PfnBindObject bindRenderbuffer = nullptr;
    PfnRenderbufferStorage renderbufferStorage = nullptr;
    PfnFramebufferRenderbuffer framebufferRenderbuffer = nullptr;
    PfnCheckFramebufferStatus checkFramebufferStatus = nullptr;
    PfnBlitFramebuffer blitFramebuffer = nullptr;

    bool Load() {
        genFramebuffers = reinterpret_cast<PfnGenObjects>(wglGetProcAddress("glGenFramebuffers"));
        deleteFramebuffers = reinterpret_cast<PfnDeleteObjects>(wglGetProcAddress("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PfnBindObject>(wglGetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PfnGenObjects>(wglGetProcAddress("glGenRenderbuffers"));
        deleteRenderbuffers = reinterpret_cast<PfnDeleteObjects>(wglGetProcAddress("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PfnBindObject>(wglGetProcAddress("glBindRenderbuffer"));
        renderbufferStorage =
            reinterpret_cast<PfnRenderbufferStorage>(wglGetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer =
            reinterpret_cast<PfnFramebufferRenderbuffer>(wglGetProcAddress("glFramebufferRenderbuffer"));
        checkFramebufferStatus =
            reinterpret_cast<PfnCheckFramebufferStatus>(wglGetProcAddress("glCheckFramebufferStatus"));
        blitFramebuffer = reinterpret_cast<PfnBlitFramebuffer>(wglGetProcAddress("glBlitFramebuffer"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
               deleteRenderbuffers && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer &&
               checkFramebufferStatus && blitFramebuffer;
    }
};

// True when the extension string of the current context lists the name as a whole word.
bool HasGlExtension(const char* pszName) {
    return ExtensionListHasWord(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), pszName);
}

// True when the GL version of the current context is at least 3.0.
bool HasGl30() {
    const char* pszVersion = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return pszVersion && std::atoi(pszVersion) >= 3;
}

// Flips bottom-up RGBA rows into top-down RGB rows.
void RgbaBottomUpToRgb(const std::vector<unsigned char>& rgba, int nWidth, int nHeight,
                       std::vector<unsigned char>* pRgb) {
    pRgb->assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3, 0);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* pSrc = &rgba[static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) * 4];
        unsigned char* pDst = &(*pRgb)[static_cast<size_t>(y) * static_cast<size_t>(nWidth) * 3];
        for (int x = 0; x < nWidth; ++x) {
            pDst[3 * x] = pSrc[4 * x];
            pDst[3 * x + 1] = pSrc[4 * x + 1];
            pDst[3 * x + 2] = pSrc[4 * x + 2];
        }
    }
}

}  // namespace

bool ReadResolvedFrame(int nWidth, int nHeight, std::vector<unsigned char>* pRgb, std::string* pstrError) {
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384) {
        *pstrError = "the window has no drawable area";
        return false;
    }
    if (!wglGetCurrentContext()) {
        *pstrError = "no current rendering context";
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    FramebufferCalls gl;
    if (!(HasGl30() || HasGlExtension("GL_ARB_framebuffer_object")) || !gl.Load()) {
        *pstrError = "the driver has no framebuffer objects to resolve the frame with";
        return false;
    }
    GLint nSampleBuffers = 0;
    glGetIntegerv(kSampleBuffers, &nSampleBuffers);

    GLuint nRenderbuffer = 0, nFramebuffer = 0;
    gl.genRenderbuffers(1, &nRenderbuffer);
    gl.bindRenderbuffer(kRenderbuffer, nRenderbuffer);
    gl.renderbufferStorage(kRenderbuffer, kRgba8, nWidth, nHeight);
    gl.genFramebuffers(1, &nFramebuffer);
    gl.bindFramebuffer(kFramebuffer, nFramebuffer);
    gl.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, nRenderbuffer);
    bool bOk = gl.checkFramebufferStatus(kFramebuffer) == kFramebufferComplete;

    std::vector<unsigned char> rgba;
    if (bOk) {
        // The window's back buffer resolves into the single-sample renderbuffer; the blit needs
        // equal rectangles when the source is multisampled.
        gl.bindFramebuffer(kReadFramebuffer, 0);
        glReadBuffer(GL_BACK);
        gl.bindFramebuffer(kDrawFramebuffer, nFramebuffer);
        gl.blitFramebuffer(0, 0, nWidth, nHeight, 0, 0, nWidth, nHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.bindFramebuffer(kReadFramebuffer, nFramebuffer);
        rgba.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, nWidth, nHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        bOk = glGetError() == GL_NO_ERROR;
    }
    gl.bindFramebuffer(kFramebuffer, 0);
    gl.deleteFramebuffers(1, &nFramebuffer);
    gl.deleteRenderbuffers(1, &nRenderbuffer);
    glReadBuffer(GL_BACK);
    if (!bOk) {
        *pstrError = nSampleBuffers > 0 ? "the multisample frame could not be resolved"
                                         : "the frame could not be read";
        return false;
    }
    RgbaBottomUpToRgb(rgba, nWidth, nHeight, pRgb);
    return true;
}

std::string ScreenshotFolder() {
    auto isDirectory = [](const std::string& path) {
        struct stat st;
        return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const char* pszPictures = std::getenv("XDG_PICTURES_DIR");
    if (pszPictures && isDirectory(pszPictures)) return pszPictures;
    const char* pszHome = std::getenv("HOME");
    if (pszHome && *pszHome) {
        std::string strPictures = std::string(pszHome) + "/Pictures";
        if (isDirectory(strPictures)) return strPictures;
    }
    return ".";
}

std::string ScreenshotFileName(const std::tm& when, int nSamples, int nAttempt) {
    char szName[96];
    std::snprintf(szName, sizeof szName, "msaaviewer-%04d-%02d-%02d-%02d%02d%02d-%dx", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, nSamples);
    std::string name = szName;
    if (nAttempt > 1) name += "-" + std::to_string(nAttempt);
    return name + ".png";
}
