// What the viewer measures of its own frames: the truth of the frame shown as a still (T), the
// error map of the mode shown against that truth with the figures in the title (E), and the
// mode's sample positions as dots in the lens (S). The frame window holds one and drives it
// (frame/MeasureFrame.cpp); this part keeps the state, the title's words and the drawing.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

#include "measure/ErrorMeasure.h"
#include "measure/Picture.h"
#include "measure/SamplePositions.h"

struct MeasureState {
    bool bTruthShown = false;  // T: the window shows the truth
    bool bErrorMap = false;    // E: the window shows the error map of what it would show
    bool bSampleDots = false;  // S: the lens marks the sample positions of the mode shown
    bool bHoldingPause = false;  // T or E paused the motion
    bool bPausedBefore = false;  // the pause as it was before they did

    // The truth of one frame and the `off` picture of the same frame, which chooses the aliased
    // pixels; made again when the frame (the motion's number) or the size changes.
    bool bTruthValid = false;
    int nTruthFrame = 0;
    int nTruthWidth = 0;
    int nTruthHeight = 0;
    // What else the picture was drawn from: the camera's eye and look-at point, the light's
    // position, its target's binding and whether the model was fitted.
    static constexpr int kViewKeySize = 11;
    double truthView[kViewKeySize] = {};
    double dTruthMilliseconds = 0.0;
    RgbPicture truth;
    RgbPicture off;
    std::vector<unsigned char> offErrors;  // off's pixel errors against the truth
    ReadyTruth readyTruth;                 // the truth in the order the frames are read back
    std::vector<unsigned char> mapRgba;      // the last error map shown, RGBA rows from the bottom
    std::vector<unsigned char> pictureRgba;  // the last other picture shown, the same way
    const RgbPicture* pPictureShown = nullptr;  // the picture pictureRgba holds (the truth)

    // The figures of the last error map: the mode shown, and the left side's with the split.
    bool bFigures = false;
    bool bSplitFigures = false;
    ErrorFigures figures;
    ErrorFigures leftFigures;
    // What the split's figures were measured of (each side's mode over the whole frame, against
    // the truth): while it stays, a held frame is not drawn and read again for them.
    int nTruthGeneration = 0;  // counts the truths made
    std::vector<double> splitFiguresKey;

    // Whether standard error was told that the error map could not read the frame back.
    bool bToldNoReadBack = false;

    // The sample positions the dots last marked and the mode they are of (kind and count, -1:
    // none yet): a mode's positions stay as they are for the context, so they are asked once.
    int nDotsKind = -1;
    int nDotsSamples = 0;
    std::vector<SamplePoint> dotPositions;

    // The last picture read back, 4 bytes a pixel in the ready truth's order, rows from the
    // bottom.
    std::vector<unsigned char> readScratch;

    // True while T, E or S changes what a frame draws.
    bool Active() const { return bTruthShown || bErrorMap || bSampleDots; }
    // True when the truth held is the one of this frame and size.
    bool TruthFits(int nFrame, int nWidth, int nHeight) const {
        return bTruthValid && nTruthFrame == nFrame && nTruthWidth == nWidth && nTruthHeight == nHeight;
    }
    // What the title adds: "  truth 64 (850 ms)" while the truth is shown; with the error map
    // "  err 3.25, p99 17, PSNR 31.40 dB" (with the split "  left err ... | right err ...");
    // with the dots "  sample dots".
    std::string TitleText() const;
};

// Draws pictures the size of the viewport over it, pixel for pixel, through one texture.
class CPictureDrawer {
public:
    ~CPictureDrawer() = default;
    // Draws a picture given as RGBA rows from the bottom, nPictureWidth x nPictureHeight, with
    // its top left pixel at the top left of a nWidth x nHeight viewport of the bound draw
    // framebuffer; the GL state it changes is restored.
    void DrawRgba(const unsigned char* pRgba, int nPictureWidth, int nPictureHeight, int nWidth, int nHeight);
    // Deletes the texture (its context current) or forgets it (its context gone).
    void Release();
    void Abandon() { m_nTexture = 0; m_nTextureWidth = m_nTextureHeight = 0; }

private:
    GLuint m_nTexture = 0;
    int m_nTextureWidth = 0;
    int m_nTextureHeight = 0;
};

// The lens pixel of each sample inside a magnified pixel of nZoom x nZoom: the one whose lower
// left corner the sample is at or just above and right of, column floor(x * nZoom) and, counted
// from the block's top, row nZoom - 1 - floor(y * nZoom), both kept inside the block.
void SampleDotOffset(const SamplePoint& position, int nZoom, int* pnColumn, int* pnRowFromTop);

// Marks the sample positions with one dot (kSampleDotColour) in every magnified pixel of the
// lens whose top left corner is at (nLensLeft, nLensTop) in a window of nWidth x nHeight
// (client pixels, y down), nPixels square, each pixel nZoom x nZoom.
void DrawSampleDots(const std::vector<SamplePoint>& positions, int nLensLeft, int nLensTop, int nPixels, int nZoom,
                    int nWidth, int nHeight);
constexpr unsigned kSampleDotColour = 0xFF00FF;
