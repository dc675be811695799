// An offscreen framebuffer with one sample count: a colour buffer (a renderbuffer, or a texture
// that shaders can read when single-sample) and a depth buffer. It resizes, binds, resolves
// into a rectangle of another framebuffer (the window's is 0) and reads its pixels back. The
// GL objects belong to the context current when Resize made them; every call needs it current.
#pragma once

#include <GL/gl.h>

#include <vector>

class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Makes the buffers for this size and sample count (0 or 1: one sample per pixel) unless
    // they have them already; bColourTexture gives a single-sample target a texture as its
    // colour buffer. False when the context has no framebuffer objects or the framebuffer is not
    // complete (the target is then empty).
    bool Resize(int nWidth, int nHeight, int nSamples, bool bColourTexture = false);
    // Deletes the GL objects (the context that made them must be current).
    void Release();
    // Forgets the GL objects without deleting them (their context is gone).
    void Abandon();

    // Binds it as the draw and the read framebuffer.
    void Bind() const;
    // Copies (resolving a multisample target) the rectangle at (nX, nY) of this target into the
    // same rectangle of framebuffer nTarget (0: the window's back buffer). Both must have the
    // same sample count, or one of them a single sample. The draw framebuffer stays nTarget.
    void BlitInto(unsigned int nTarget, int nX, int nY, int nWidth, int nHeight) const {
        BlitInto(nTarget, nX, nY, nWidth, nHeight, nX, nY);
    }
    // The same from (nX, nY) of this target to (nDstX, nDstY) of nTarget.
    void BlitInto(unsigned int nTarget, int nX, int nY, int nWidth, int nHeight, int nDstX, int nDstY) const;
    // Copies (resolving a multisample source) the rectangle at (nSrcX, nSrcY) of framebuffer
    // nSource (0: the window's back buffer) into this target at (nDstX, nDstY), same size.
    void CopyFrom(unsigned int nSource, int nSrcX, int nSrcY, int nWidth, int nHeight, int nDstX, int nDstY) const;
    // Reads a rectangle of a single-sample target as RGBA rows, bottom row first.
    bool ReadPixels(int nX, int nY, int nWidth, int nHeight, std::vector<unsigned char>* pRgba) const;

    bool Ready() const { return m_nFramebuffer != 0; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int SamplesAsked() const { return m_nSamplesAsked; }
    // The GL_SAMPLES the colour buffer really has (0 for one sample per pixel).
    int SamplesObtained() const { return m_nSamplesObtained; }
    unsigned int Framebuffer() const { return m_nFramebuffer; }
    // The colour texture of a target made with bColourTexture (0 otherwise).
    unsigned int ColourTexture() const { return m_nColourTexture; }

private:
    unsigned int m_nFramebuffer = 0;
    unsigned int m_nColourBuffer = 0;
    unsigned int m_nColourTexture = 0;
    unsigned int m_nDepthBuffer = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nSamplesAsked = -1;
    int m_nSamplesObtained = 0;
    bool m_bColourTexture = false;
};

// Binds the window's framebuffer (0) for drawing and reading, where framebuffer objects exist
// (its draw and read buffers stay as they are: the back buffer of a double-buffered window).
void BindWindowFramebuffer();
// The GL_SAMPLES that a framebuffer with an RGBA8 colour renderbuffer of nSamples samples
// obtains in the current context (0 when it cannot be made).
int ObtainedFramebufferSamples(int nSamples);
