// Extension-string check and multisample pixel-format query through WGL_ARB_pixel_format.
#include "multisample/Multisample.h"

#include <GL/gl.h>

#include <cstring>

namespace {

// glGetString behind a plain function pointer.
const unsigned char* GetGLString(unsigned int name) { return glGetString(static_cast<GLenum>(name)); }

}  // namespace

PROC (*g_pfnMultisampleGetProcAddress)(LPCSTR name) = wglGetProcAddress;
const unsigned char* (*g_pfnMultisampleGetString)(unsigned int name) = GetGLString;

// Searches the WGL extension string when its entry point yields one, the GL string otherwise.
bool IsWglExtensionSupported(const char* extension) {
    const char* pExtensions = nullptr;
    PFNWGLGETEXTENSIONSSTRINGARBPROC pfnGetExtensionsString =
        reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
            g_pfnMultisampleGetProcAddress("wglGetExtensionsStringARB"));
    if (pfnGetExtensionsString) pExtensions = pfnGetExtensionsString(wglGetCurrentDC());
    if (!pExtensions) {
        pExtensions = reinterpret_cast<const char*>(g_pfnMultisampleGetString(GL_EXTENSIONS));
        if (!pExtensions) return false;
    }
    return ExtensionListHasWord(pExtensions, extension);
}

std::array<int, kMultisampleAttributeCount> MultisampleAttributes(int nSamples) {
    return {
        WGL_DRAW_TO_WINDOW_ARB, 1,
        WGL_SUPPORT_OPENGL_ARB, 1,
        WGL_ACCELERATION_ARB,   WGL_FULL_ACCELERATION_ARB,
        WGL_COLOR_BITS_ARB,     24,
        WGL_ALPHA_BITS_ARB,     8,
        WGL_DEPTH_BITS_ARB,     16,
        WGL_STENCIL_BITS_ARB,   0,
        WGL_DOUBLE_BUFFER_ARB,  1,
        WGL_SAMPLE_BUFFERS_ARB, 1,
        WGL_SAMPLES_ARB,        nSamples,
        0,                      0,
    };
}

// Extension check, then wglChoosePixelFormatARB with the fixed attribute list; the first match
// becomes the chosen format.
bool MultisampleInfo::QueryMultisampleFormat(HWND hWnd) {
    m_bSupported = IsWglExtensionSupported("WGL_ARB_multisample");
    if (!m_bSupported) return false;

    PFNWGLCHOOSEPIXELFORMATARBPROC pfnChoosePixelFormat =
        reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
            g_pfnMultisampleGetProcAddress("wglChoosePixelFormatARB"));
    // The extension is listed but its entry point is missing: nothing can be chosen.
    if (!pfnChoosePixelFormat) {
        m_bSupported = false;
        return false;
    }

    // The frame's class gives the window its own DC, so this is the DC the frame holds already.
    HDC hDC = GetDC(hWnd);

    const std::array<int, kMultisampleAttributeCount> aIntAttributes =
        MultisampleAttributes(m_nRequestedSamples);
    const float aFloatAttributes[] = {0.0f, 0.0f};

    BOOL bValid = pfnChoosePixelFormat(hDC, aIntAttributes.data(), aFloatAttributes,
                                       kMaxMultisampleFormats, m_aFormats, &m_nNumFormats);
    if (!bValid) {
        m_bSupported = false;
        return false;
    }
    if (m_nNumFormats >= 1) {
        m_nChosenFormat = m_aFormats[0];
        return true;
    }
    return false;
}
