// Frame read-back through a resolving framebuffer blit, and the screenshot folder and names.
#include "frame/FrameCapture.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compare/RenderTarget.h"
#include "platform/gl_functions.h"
#include "platform/png_file.h"
#include "platform/wingl.h"

namespace {

// Flips bottom-up RGBA rows into top-down RGB rows.
void RgbaBottomUpToRgb(const std::vector<unsigned char>& rgba, int nWidth, int nHeight,
                       std::vector<unsigned char>* pRgb) {
    pRgb->assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3, 0);
    for (int y = 0; y < nHeight; ++y) {
        // With nHeight 3, output row 0 comes from source row 2 and output row 2 from source row 0.
        // Rows must be tightly packed, four bytes per pixel.
        const unsigned char* pSrc = &rgba[static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) * 4];
        unsigned char* pDst = &(*pRgb)[static_cast<size_t>(y) * static_cast<size_t>(nWidth) * 3];
        for (int x = 0; x < nWidth; ++x) {
            pDst[3 * x] = pSrc[4 * x];
            pDst[3 * x + 1] = pSrc[4 * x + 1];
            pDst[3 * x + 2] = pSrc[4 * x + 2];
        }
    }
}

// As CaptureTargetProblem; a FIFO with a reader stays open for writing in *pfdFifo when that is
// given (checking and holding in one open: a reader sees the end of its stream whenever the
// last writer closes).
std::string TargetProblem(const std::string& strPath, int* pfdFifo) {
    struct stat st;
    if (stat(strPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder";
        if (S_ISFIFO(st.st_mode)) {
            // Without O_NONBLOCK the open waits until some process opens the FIFO to read.
            int fd = open(strPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return errno == ENXIO ? "it is a FIFO that no process reads" : std::strerror(errno);
            if (pfdFifo) {
                *pfdFifo = fd;
            } else {
                close(fd);
            }
            return "";
        }
        if (access(strPath.c_str(), W_OK) != 0) return std::strerror(errno);
        return "";
    }
    if (errno != ENOENT) return std::strerror(errno);
    // A new file: its folder must be there.
    size_t nSlash = strPath.find_last_of('/');
    std::string strFolder = nSlash == std::string::npos ? "." : nSlash == 0 ? "/" : strPath.substr(0, nSlash);
    if (stat(strFolder.c_str(), &st) != 0)
        return errno == ENOENT ? "the folder " + strFolder + " does not exist" : std::string(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return strFolder + " is not a folder";
    if (access(strFolder.c_str(), W_OK) != 0) return "the folder " + strFolder + ": " + std::strerror(errno);
    return "";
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
    if (!CurrentGLFunctions().bFramebufferObjects) {
        *pstrError = "the driver has no framebuffer objects to resolve the frame with";
        return false;
    }
    GLint nSampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &nSampleBuffers);

    // The window's back buffer resolves into a single-sample target; the blit needs equal
    // rectangles when the source is multisampled.
    RenderTarget resolved;
    std::vector<unsigned char> rgba;
    bool bOk = resolved.Resize(nWidth, nHeight, 0);
    if (bOk) {
        resolved.CopyFrom(0, 0, 0, nWidth, nHeight, 0, 0);
        bOk = resolved.ReadPixels(0, 0, nWidth, nHeight, &rgba);
    }
    resolved.Release();
    BindWindowFramebuffer();
    if (!bOk) {
        *pstrError = nSampleBuffers > 0 ? "the multisample frame could not be resolved"
                                         : "the frame could not be read";
        return false;
    }
    RgbaBottomUpToRgb(rgba, nWidth, nHeight, pRgb);
    return true;
}

// Returns the first existing directory of the two candidates, without a trailing slash added, or
// the working directory. It creates nothing and does not test for write access.
std::string ScreenshotFolder() {
    auto isDirectory = [](const std::string& path) {
        struct stat st;
        return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    const char* pszPictures = std::getenv("XDG_PICTURES_DIR");
    if (pszPictures && isDirectory(pszPictures)) return pszPictures;
    const char* pszHome = std::getenv("HOME");
    // An empty HOME is skipped, since it would otherwise yield "/Pictures" at the root.
    if (pszHome && *pszHome) {
        std::string strPictures = std::string(pszHome) + "/Pictures";
        if (isDirectory(strPictures)) return strPictures;
    }
    return ".";
}

// Builds the name only and does not look at the disk. Two shots in the same second with equal
// nSamples differ only by nAttempt.
std::string ScreenshotFileName(const std::tm& when, int nSamples, int nAttempt) {
    char szName[96];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000-01.
    std::snprintf(szName, sizeof szName, "msaaviewer-%04d-%02d-%02d-%02d%02d%02d-%dx", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, nSamples);
    std::string name = szName;
    // Attempt 1 adds no suffix; attempt 2 with 4 samples ends in "-4x-2.png".
    if (nAttempt > 1) name += "-" + std::to_string(nAttempt);
    return name + ".png";
}

std::string SaveScreenshot(const std::string& strFolder, const std::tm& when, int nSamples, int nWidth,
                           int nHeight, const std::vector<unsigned char>& rgb, std::string* pstrError) {
    // Shots of the same second take the next free number; an existing file is never replaced.
    std::string strPath;
    for (int nAttempt = 1; nAttempt <= 100; ++nAttempt) {
        strPath = strFolder + "/" + ScreenshotFileName(when, nSamples, nAttempt);
        bool bExisted = false;
        std::string strWhy;
        if (WritePngFile(strPath, nWidth, nHeight, rgb, true, &strWhy, &bExisted)) return strPath;
        *pstrError = strPath + ": " + strWhy;
        if (!bExisted) break;
    }
    return std::string();
}

std::string CaptureTargetProblem(const std::string& strPath) { return TargetProblem(strPath, nullptr); }

bool CaptureTarget::Check(const std::string& strPath, std::string* pstrError) {
    Release();
    std::string strProblem = TargetProblem(strPath, &m_fdHeld);
    if (strProblem.empty()) return true;
    *pstrError = "cannot write " + strPath + ": " + strProblem;
    return false;
}

void CaptureTarget::Release() {
    if (m_fdHeld >= 0) close(m_fdHeld);
    m_fdHeld = -1;
}
