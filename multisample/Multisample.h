// The multisample choice of a frame window and the WGL query that finds a pixel format for it.
#pragma once

#include <array>

#include "platform/wingl.h"

// Capacity of the candidate list written by wglChoosePixelFormatARB.
constexpr int kMaxMultisampleFormats = 20;

// Entries of the query's integer attribute list: ten name/value pairs and the closing 0, 0.
constexpr int kMultisampleAttributeCount = 22;

// The integer attribute list that the query sends to wglChoosePixelFormatARB: a window format
// for OpenGL, fully accelerated, 24 colour, 8 alpha, 16 depth and 0 stencil bits, double-buffered,
// with one sample buffer of nSamples samples.
std::array<int, kMultisampleAttributeCount> MultisampleAttributes(int nSamples);

struct MultisampleInfo {
    int m_nRequestedSamples = 16;  // sent as WGL_SAMPLES_ARB
    bool m_bSupported = false;     // result of the last extension check
    int m_nChosenFormat = 0;       // pixel-format number of the last successful query; 0: none
    UINT m_nNumFormats = 0;        // matches written by wglChoosePixelFormatARB
    int m_aFormats[kMaxMultisampleFormats] = {};

    // Asks WGL_ARB_pixel_format for an accelerated, double-buffered format with
    // m_nRequestedSamples samples; true when one was chosen. Needs a current GL context.
    bool QueryMultisampleFormat(HWND hWnd);
};

// True when the name occurs as a blank-separated word of the current context's extension
// string: the WGL one when its entry point gives one, otherwise the GL one.
bool IsWglExtensionSupported(const char* extension);

// Where the query gets its entry points and the GL extension string; wglGetProcAddress and
// glGetString by default. Tests replace them to feed the checks their own strings and formats.
extern PROC (*g_pfnMultisampleGetProcAddress)(LPCSTR name);
extern const unsigned char* (*g_pfnMultisampleGetString)(unsigned int name);
