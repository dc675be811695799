// The measure view's title words, picture drawing and sample dots.
#include "measure/MeasureView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compare/WindowPixels.h"
#include "measure/Truth.h"

// Puts the measure state into view: its words for the title, a stored picture laid over the
// viewport, and dots at the sample positions in the lens. Both drawing routines need a current GL
// context, turn away empty input before touching GL, then save the GL state and draw between
// BeginWindowPixels and EndWindowPixels. The picture drawer keeps one texture from call to call
// until Release or Abandon drops it, while the dots keep nothing and take their place in each
// block from SampleDotOffset.
std::string MeasureState::TitleText() const {
    std::string text;
    if (bTruthShown && bTruthValid) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "  truth %d (%.0f ms)", kTruthPasses, dTruthMilliseconds);
        text += sz;
    }
    if (bErrorMap && bFigures) {
        text += bSplitFigures ? "  left " + DescribeFigures(leftFigures) + " | right " + DescribeFigures(figures)
                              : "  " + DescribeFigures(figures);
    }
    if (bSampleDots) text += "  sample dots";
    return text;
}

void CPictureDrawer::DrawRgba(const unsigned char* pRgba, int nPictureWidth, int nPictureHeight, int nWidth,
                              int nHeight) {
    if (!pRgba || nPictureWidth <= 0 || nPictureHeight <= 0 || nWidth <= 0 || nHeight <= 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    if (!m_nTexture) glGenTextures(1, &m_nTexture);
    glBindTexture(GL_TEXTURE_2D, m_nTexture);
    // The rows are packed without gaps, so a row length left set by earlier code would shear the
    // picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Storage is made anew only when the size changes. Abandon zeroes the remembered size and
    // empty pictures are turned away above, so a fresh texture always takes this branch first.
    if (nPictureWidth != m_nTextureWidth || nPictureHeight != m_nTextureHeight) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nPictureWidth, nPictureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pRgba);
        m_nTextureWidth = nPictureWidth;
        m_nTextureHeight = nPictureHeight;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, nPictureWidth, nPictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, pRgba);
    }
    // The default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete and would not be drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    BeginWindowPixels(nWidth, nHeight);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    // Row 0 is the picture's bottom; its top row goes to the top of the viewport.
    const int w = nPictureWidth, h = nPictureHeight;
    // A picture 100 rows tall in a viewport of 120 spans y 20 to 120, leaving the bottom 20 rows
    // as they were.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, nHeight - h);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(w, nHeight - h);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(w, nHeight);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(0, nHeight);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    EndWindowPixels();
    glPopClientAttrib();
    glPopAttrib();
}

void CPictureDrawer::Release() {
    if (m_nTexture) glDeleteTextures(1, &m_nTexture);
    Abandon();
}

// With nZoom 8, a sample at (0.5, 0.25) gives column 4 and row 7 - 2 = 5. A coordinate of exactly
// 1.0 would fall one pixel outside, so the clamp brings it back to column 7 or row 0.
void SampleDotOffset(const SamplePoint& p, int nZoom, int* pnColumn, int* pnRowFromTop) {
    *pnColumn = std::max(0, std::min(nZoom - 1, static_cast<int>(std::floor(p.x * nZoom))));
    *pnRowFromTop = std::max(0, std::min(nZoom - 1, nZoom - 1 - static_cast<int>(std::floor(p.y * nZoom))));
}

void DrawSampleDots(const std::vector<SamplePoint>& positions, int nLensLeft, int nLensTop, int nPixels, int nZoom,
                    int nWidth, int nHeight) {
    if (positions.empty() || nWidth <= 0 || nHeight <= 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_POINT_BIT);
    BeginWindowPixels(nWidth, nHeight);
    glDisable(GL_TEXTURE_2D);
    glColor3ub(static_cast<GLubyte>(kSampleDotColour >> 16), static_cast<GLubyte>(kSampleDotColour >> 8),
               static_cast<GLubyte>(kSampleDotColour));
    // Each dot is the one window pixel whose square is filled: a 1 x 1 rectangle in window
    // coordinates (y up from the bottom).
    glBegin(GL_QUADS);
    for (int row = 0; row < nPixels; ++row)
        for (int column = 0; column < nPixels; ++column)
            for (const SamplePoint& p : positions) {
                int dx = 0, dy = 0;
                SampleDotOffset(p, nZoom, &dx, &dy);
                int x = nLensLeft + column * nZoom + dx;
                int yTop = nLensTop + row * nZoom + dy;
                // Turns a row counted from the top into the lower edge of its square: in a window
                // 600 tall, row 0 becomes y 599 and fills 599 to 600.
                int y = nHeight - 1 - yTop;
                glVertex2i(x, y);
                glVertex2i(x + 1, y);
                glVertex2i(x + 1, y + 1);
                glVertex2i(x, y + 1);
            }
    glEnd();
    EndWindowPixels();
    glPopAttrib();
}
