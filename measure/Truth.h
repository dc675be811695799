// The truth of a frame: the frame as a renderer with 64 samples per pixel on an 8 x 8 ordered
// grid draws it. It is made from 64 ordinary single-sample passes, each with the projection
// moved by a fraction of a pixel so that the pixel centre falls on another point of the grid,
// and their average. The sums are exact (whole 8-bit levels, at most 64 x 255 each) and the
// average is rounded to the nearest level once, at the end.
#pragma once

#include <functional>
#include <vector>

#include "measure/Picture.h"

constexpr int kTruthGridSide = 8;
constexpr int kTruthPasses = kTruthGridSide * kTruthGridSide;

// Where pass nPass (0 to 63) samples inside each pixel, x and y from 0 to 1 from the pixel's
// lower left corner (GL window coordinates, y up): ((c + 0.5) / 8, (r + 0.5) / 8) for column
// c = nPass % 8 and row r = nPass / 8.
void TruthSamplePosition(int nPass, double* pdX, double* pdY);

// How far pass nPass moves the picture, in pixels: a point at the sample position lands on
// the pixel's centre, so the shift is the centre minus the sample position.
void TruthPassShift(int nPass, double* pdX, double* pdY);

// Multiplies the current matrix by the translation in clip space that moves the picture by
// (dX, dY) pixels in a viewport of this size. Called on an identity projection matrix before
// the perspective is multiplied on, it moves everything drawn, whatever the depth.
void ShiftProjectionByPixels(double dX, double dY, int nViewportWidth, int nViewportHeight);

// The sums of the passes, and their average.
class CTruthAccumulator {
public:
    // Starts a new sum over a picture of this size.
    void Begin(int nWidth, int nHeight);
    // Adds one pass given as RGBA bytes, rows from the bottom (as glReadPixels gives them); at
    // most 257 passes (the sums are 16 bits).
    void AddRgbaBottomUp(const unsigned char* pRgba);
    // Adds one pass read from the current read buffer at (nX, nY); false on a GL error.
    bool AddReadBuffer(int nX, int nY);
    int Passes() const { return m_nPasses; }
    // The average of the passes added so far, rounded to the nearest level, rows top to bottom;
    // an empty picture before the first pass.
    RgbPicture Average() const;

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPasses = 0;
    // r, g, b, a per pixel, rows from the bottom: 64 passes of 255 at most fit 16 bits, and one
    // run of byte-wise additions over the pass is what the machine adds fastest.
    std::vector<unsigned short> m_sums;
    std::vector<unsigned char> m_scratch;  // one pass as read
};

// Draws one pass of the frame into the current framebuffer with the picture moved by
// (dX, dY) pixels (the drawing usually calls ShiftProjectionByPixels on its projection).
using TruthPassDrawer = std::function<void(double dX, double dY)>;

// Draws the 64 passes into the current (single-sample) framebuffer, reading the rectangle of
// nWidth x nHeight at (nX, nY) after each, and gives their average. False when a read failed.
bool RenderTruth(int nX, int nY, int nWidth, int nHeight, const TruthPassDrawer& drawPass, RgbPicture* pTruth);
