// Framebuffer objects with a colour and a depth buffer, through the context's entry-point table.
#include "compare/RenderTarget.h"

#include "platform/gl_functions.h"

// Owns an offscreen framebuffer with its colour and depth storage, and copies pixels between it
// and other framebuffers. Resize creates or replaces the storage and must succeed before the
// copies and ReadPixels do anything. It puts back the bindings it found, whereas Bind, the copies
// and ReadPixels leave theirs changed, so callers must bind what they draw into next. Release
// deletes the GL objects, while Abandon only forgets their names.
RenderTarget::~RenderTarget() {
    // Only when a context is current: without one the objects went with their context.
    if (CurrentGLFunctions().bFramebufferObjects) Release();
}

void RenderTarget::Release() {
    const GLFunctions& gl = CurrentGLFunctions();
    if (gl.bFramebufferObjects) {
        if (m_nFramebuffer) gl.deleteFramebuffers(1, &m_nFramebuffer);
        if (m_nColourBuffer) gl.deleteRenderbuffers(1, &m_nColourBuffer);
        if (m_nDepthBuffer) gl.deleteRenderbuffers(1, &m_nDepthBuffer);
        if (m_nColourTexture) glDeleteTextures(1, &m_nColourTexture);
    }
    // Zeroing the names makes a second Release harmless.
    Abandon();
}

void RenderTarget::Abandon() {
    m_nFramebuffer = m_nColourBuffer = m_nColourTexture = m_nDepthBuffer = 0;
    m_nWidth = m_nHeight = 0;
    // No request equals -1, since Resize raises negative counts to 0, so an empty target never
    // matches one.
    m_nSamplesAsked = -1;
    m_nSamplesObtained = 0;
    m_bColourTexture = false;
}

bool RenderTarget::Resize(int nWidth, int nHeight, int nSamples, bool bColourTexture) {
    // The request is normalised before the comparison below, so asking for 1 sample again finds
    // the stored 0 and keeps the storage. A multisampled target always gets a renderbuffer, even
    // if a texture was asked for.
    if (nSamples < 0) nSamples = 0;
    if (nSamples == 1) nSamples = 0;
    if (nSamples > 0) bColourTexture = false;
    if (Ready() && nWidth == m_nWidth && nHeight == m_nHeight && nSamples == m_nSamplesAsked &&
        bColourTexture == m_bColourTexture)
        return true;
    // The old picture is lost from here on, also when the new size is then refused.
    Release();
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.bFramebufferObjects || nWidth <= 0 || nHeight <= 0 || nWidth > 16384 || nHeight > 16384)
        return false;

    // Queried after Release: deleting a bound framebuffer reverts its binding to 0, so no deleted
    // name is saved and restored.
    GLint nPreviousDraw = 0, nPreviousRead = 0, nPreviousTexture = 0, nPreviousRenderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &nPreviousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &nPreviousRead);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &nPreviousTexture);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &nPreviousRenderbuffer);

    gl.genFramebuffers(1, &m_nFramebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
    if (bColourTexture) {
        glGenTextures(1, &m_nColourTexture);
        glBindTexture(GL_TEXTURE_2D, m_nColourTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nWidth, nHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete. Linear filtering also serves the FXAA pass, which samples between texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Keeps samples taken beyond the border, as FXAA does for edge pixels, from wrapping to
        // the opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_nColourTexture, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(nPreviousTexture));
    } else {
        gl.genRenderbuffers(1, &m_nColourBuffer);
        gl.bindRenderbuffer(GL_RENDERBUFFER, m_nColourBuffer);
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, nSamples, GL_RGBA8, nWidth, nHeight);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_nColourBuffer);
    }
    gl.genRenderbuffers(1, &m_nDepthBuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER, m_nDepthBuffer);
    // The depth buffer needs the colour buffer's sample count for the framebuffer to be complete;
    // with a colour texture nSamples is 0 here.
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, nSamples, GL_DEPTH_COMPONENT24, nWidth, nHeight);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_nDepthBuffer);

    const bool bComplete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    GLint nObtained = 0;
    // Answers for the bound draw framebuffer, so it must be read before the old bindings return.
    // The count may exceed the one asked for.
    if (bComplete) glGetIntegerv(GL_SAMPLES, &nObtained);
    gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(nPreviousRenderbuffer));
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(nPreviousDraw));
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(nPreviousRead));
    if (!bComplete) {
        // The new names are already in the members, so Release frees whatever was made.
        Release();
        return false;
    }
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nSamplesAsked = nSamples;
    m_nSamplesObtained = static_cast<int>(nObtained);
    m_bColourTexture = bColourTexture;
    return true;
}

void RenderTarget::Bind() const {
    const GLFunctions& gl = CurrentGLFunctions();
    if (gl.bFramebufferObjects) gl.bindFramebuffer(GL_FRAMEBUFFER, m_nFramebuffer);
}

void RenderTarget::BlitInto(unsigned int nTarget, int nX, int nY, int nWidth, int nHeight, int nDstX,
                            int nDstY) const {
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.bFramebufferObjects || !Ready()) return;
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, m_nFramebuffer);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, nTarget);
    // Source and destination sizes are equal, as a multisampled source requires; into a
    // single-sample target this resolves the samples.
    gl.blitFramebuffer(nX, nY, nX + nWidth, nY + nHeight, nDstX, nDstY, nDstX + nWidth, nDstY + nHeight,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void RenderTarget::CopyFrom(unsigned int nSource, int nSrcX, int nSrcY, int nWidth, int nHeight, int nDstX,
                            int nDstY) const {
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.bFramebufferObjects || !Ready()) return;
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, nSource);
    // The read buffer belongs to the bound framebuffer, so it is chosen after the bind.
    if (nSource == 0) glReadBuffer(GL_BACK);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, m_nFramebuffer);
    gl.blitFramebuffer(nSrcX, nSrcY, nSrcX + nWidth, nSrcY + nHeight, nDstX, nDstY, nDstX + nWidth,
                       nDstY + nHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool RenderTarget::ReadPixels(int nX, int nY, int nWidth, int nHeight, std::vector<unsigned char>* pRgba) const {
    const GLFunctions& gl = CurrentGLFunctions();
    // glReadPixels cannot read a multisampled framebuffer; such a picture must first be blitted
    // into a single-sample target. *pRgba is untouched on this way out.
    if (!gl.bFramebufferObjects || !Ready() || m_nSamplesObtained > 0 || nWidth <= 0 || nHeight <= 0 ||
        nX < 0 || nY < 0 || nX + nWidth > m_nWidth || nY + nHeight > m_nHeight)
        return false;
    // Clears older errors so that the final check reports this read alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, m_nFramebuffer);
    pRgba->assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(nX, nY, nWidth, nHeight, GL_RGBA, GL_UNSIGNED_BYTE, pRgba->data());
    return glGetError() == GL_NO_ERROR;
}

void BindWindowFramebuffer() {
    const GLFunctions& gl = CurrentGLFunctions();
    if (gl.bFramebufferObjects) gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The 0 for a failed try is what SampleCountsFromTries expects from its callback.
int ObtainedFramebufferSamples(int nSamples) {
    RenderTarget probe;
    if (!probe.Resize(16, 16, nSamples)) return 0;
    int n = probe.SamplesObtained();
    probe.Release();
    return n;
}
