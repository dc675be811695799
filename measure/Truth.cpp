// The 64-pass truth: pass offsets, the projection's shift and the exact sums.
#include "measure/Truth.h"

#include <GL/gl.h>

// Builds a 64-sample reference picture by drawing the frame once per grid point and averaging.
// RenderTruth takes each pass's shift from TruthPassShift, hands it to the drawer, and has the
// accumulator read the result back. The accumulator keeps 16-bit sums with rows from the bottom;
// Average divides them and flips the rows. Begin must come before any pass, as it sizes and clears
// the sums.
void TruthSamplePosition(int nPass, double* pdX, double* pdY) {
    int c = nPass % kTruthGridSide, r = nPass / kTruthGridSide;
    *pdX = (c + 0.5) / kTruthGridSide;
    *pdY = (r + 0.5) / kTruthGridSide;
}

// Pass 0 samples at 0.0625, so it shifts by +0.4375 on both axes; pass 63 samples at 0.9375 and
// shifts by -0.4375.
void TruthPassShift(int nPass, double* pdX, double* pdY) {
    double sx = 0.0, sy = 0.0;
    TruthSamplePosition(nPass, &sx, &sy);
    *pdX = 0.5 - sx;
    *pdY = 0.5 - sy;
}

void ShiftProjectionByPixels(double dX, double dY, int nViewportWidth, int nViewportHeight) {
    if (nViewportWidth <= 0 || nViewportHeight <= 0) return;
    // Normalised device coordinates span 2 across the viewport; a translation by t in clip
    // space adds t * w to x, which the perspective division turns into t whatever the depth.
    glTranslated(2.0 * dX / nViewportWidth, 2.0 * dY / nViewportHeight, 0.0);
}

void CTruthAccumulator::Begin(int nWidth, int nHeight) {
    // Negative sizes become 0, as the cast to size_t would otherwise turn them into huge ones.
    m_nWidth = nWidth > 0 ? nWidth : 0;
    m_nHeight = nHeight > 0 ? nHeight : 0;
    m_nPasses = 0;
    m_sums.assign(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 4, 0);
}

void CTruthAccumulator::AddRgbaBottomUp(const unsigned char* pRgba) {
    // 257 x 255 is 65535, the largest value a sum can hold. Further passes are ignored and not
    // counted, so the average stays correct.
    if (m_nPasses >= 257) return;
    const size_t n = m_sums.size();
    unsigned short* s = m_sums.data();
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<unsigned short>(s[i] + pRgba[i]);
    ++m_nPasses;
}

bool CTruthAccumulator::AddReadBuffer(int nX, int nY) {
    m_scratch.resize(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 4);
    while (glGetError() != GL_NO_ERROR) {
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(nX, nY, m_nWidth, m_nHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_scratch.data());
    // A failed read adds nothing and leaves the pass count unchanged.
    if (glGetError() != GL_NO_ERROR) return false;
    AddRgbaBottomUp(m_scratch.data());
    return true;
}

RgbPicture CTruthAccumulator::Average() const {
    RgbPicture p;
    if (m_nPasses == 0 || m_nWidth == 0 || m_nHeight == 0) return p;
    p.width = m_nWidth;
    p.height = m_nHeight;
    p.rgb.resize(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 3);
    // Adding half the divisor rounds to nearest: with 64 passes, a sum of 8160 (127.5) gives 8192
    // / 64 = 128.
    const unsigned nHalf = static_cast<unsigned>(m_nPasses) / 2;
    const unsigned nPasses = static_cast<unsigned>(m_nPasses);
    for (int y = 0; y < m_nHeight; ++y) {
        const unsigned short* src = &m_sums[static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) * 4];
        unsigned char* dst = &p.rgb[static_cast<size_t>(m_nHeight - 1 - y) * static_cast<size_t>(m_nWidth) * 3];
        for (int x = 0; x < m_nWidth; ++x, src += 4, dst += 3) {
            dst[0] = static_cast<unsigned char>((src[0] + nHalf) / nPasses);
            dst[1] = static_cast<unsigned char>((src[1] + nHalf) / nPasses);
            dst[2] = static_cast<unsigned char>((src[2] + nHalf) / nPasses);
        }
    }
    return p;
}

bool RenderTruth(int nX, int nY, int nWidth, int nHeight, const TruthPassDrawer& drawPass, RgbPicture* pTruth) {
    CTruthAccumulator sum;
    sum.Begin(nWidth, nHeight);
    for (int pass = 0; pass < kTruthPasses; ++pass) {
        double dx = 0.0, dy = 0.0;
        TruthPassShift(pass, &dx, &dy);
        drawPass(dx, dy);
        // Stops at the first failed read, leaving *pTruth untouched.
        if (!sum.AddReadBuffer(nX, nY)) return false;
    }
    *pTruth = sum.Average();
    return true;
}
