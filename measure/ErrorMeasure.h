// How far a picture is from the truth of the same frame: the error of each pixel, the three
// figures that sum it up, and the heat map that shows where it lies.
//
// The error of a pixel is the largest of its three channel differences, in 8-bit levels (0 to
// 255). The figures:
//  - the mean error over the aliased pixels, those where the picture without antialiasing
//    (`off`) differs from the truth by more than 2 levels: the pixels that antialiasing is for;
//  - the 99th percentile of the error over the same pixels (nearest rank: the smallest error
//    that at least 99 % of them do not exceed);
//  - the PSNR of the whole picture, 10 log10(255^2 / m) decibels, where m is the mean of the
//    squared pixel error over every pixel; infinite when the picture equals the truth.
#pragma once

#include <string>
#include <vector>

#include "measure/Picture.h"

// Pixels whose `off` error exceeds this many levels count as aliased.
constexpr int kAliasedThreshold = 2;

// One error level (0 to 255) per pixel, rows as in the pictures; empty when the two differ in
// size or either is empty.
std::vector<unsigned char> PixelErrors(const RgbPicture& picture, const RgbPicture& truth);

struct ErrorFigures {
    long nAliasedPixels = 0;    // the pixels the mean and percentile are taken over
    double dMeanAliased = 0.0;  // 0 when there are none
    int nP99Aliased = 0;        // 0 when there are none
    double dPsnr = 0.0;         // decibels; infinity when every pixel error is 0
    int nMaxError = 0;          // the largest pixel error of the whole picture
};

// The figures of a picture from its pixel errors and those of `off` (same size), which choose
// the aliased pixels. Empty or mismatched lists give the figures of nothing (PSNR infinite).
ErrorFigures FiguresFromErrors(const std::vector<unsigned char>& errors, const std::vector<unsigned char>& offErrors);

// The truth of a frame made ready for measuring the pictures read back from GL against it,
// frame after frame: its pixels as 4 bytes each, rows from the bottom, in the byte order the
// reads give (R, G, B, A, or B, G, R, A where that is the framebuffer's own order and so the
// cheaper read: the error does not depend on the order of the channels); the fourth byte of
// each says whether the pixel is aliased (1) or not (0), from off's errors.
struct ReadyTruth {
    int width = 0;
    int height = 0;
    bool bBgra = false;
    std::vector<unsigned char> pixels;

    bool Empty() const { return pixels.empty(); }
};

// Makes the ready truth from the truth and off's pixel errors (rows top to bottom, as
// PixelErrors gives them); false, with an empty one, when they do not fit each other.
bool PrepareTruth(const RgbPicture& truth, const std::vector<unsigned char>& offErrors, bool bBgra,
                  ReadyTruth* pReady);

// The figures of a picture of the ready truth's size, given as 4 bytes a pixel in its byte
// order, rows from the bottom (as glReadPixels gives them), against the truth, and, with
// pMapRgba, its heat map as HeatMapRgbaBottomUp makes it: one pass over the pixels. False, with
// nothing changed, for a null picture or an empty truth.
bool MeasureReadBack(const unsigned char* pPixels, const ReadyTruth& truth, ErrorFigures* pFigures,
                     std::vector<unsigned char>* pMapRgba);

// The figures of a picture against the truth, its aliased pixels chosen by `off` of the same
// frame. False, with the figures untouched, when the sizes differ or a picture is empty.
bool MeasureAgainstTruth(const RgbPicture& picture, const RgbPicture& off, const RgbPicture& truth,
                         ErrorFigures* pFigures);

// The figures' numbers as the title and msaa-compare print them, rounded the same way
// everywhere: the mean to 2 decimals, the percentile as a whole level, the PSNR to 2 decimals
// or "inf".
std::string FormatMean(double dMean);
std::string FormatPsnr(double dPsnr);
// "err 3.25, p99 17, PSNR 31.40 dB": the three figures in the title's words.
std::string DescribeFigures(const ErrorFigures& figures);

// The heat map's scale: errors from 0 to this many levels get their own colours, larger ones
// the colour of the top.
constexpr int kHeatMapFullScale = 64;

// The heat-map colour (0xRRGGBB) of an error level: black for 0, then from dark violet through
// red and orange to white at the top of the scale and above.
unsigned HeatColour(int nLevel);

// The heat map of pixel errors laid out as a picture of this size (no legend); an empty picture
// when the list does not fit the size.
RgbPicture HeatMapPicture(const std::vector<unsigned char>& errors, int nWidth, int nHeight);

// The legend's size in pixels at this label scale.
int HeatLegendWidth(int nScale);
int HeatLegendHeight(int nScale);
// Draws the legend with its top left corner at (nX, nY): a dark panel holding a vertical bar of
// the scale's colours, 0 (black) at the bottom and the top at the top, with the levels 0, 16,
// 32, 48 and "64+" written beside it, and "ERROR" above.
void DrawHeatLegend(RgbPicture* pPicture, int nX, int nY, int nScale);

// Draws the legend into the top right corner of an error map, at scale 2 on maps 400 pixels
// tall or more, else 1 (nothing on a map too small for it).
void DrawLegendOnMap(RgbPicture* pMap);
// The heat map of pixel errors (rows top to bottom, nWidth x nHeight) as RGBA rows from the
// bottom, as GL takes them, with the legend in the top right corner as DrawLegendOnMap draws
// it; empty when the list does not fit the size.
void HeatMapRgbaBottomUp(const std::vector<unsigned char>& errors, int nWidth, int nHeight,
                         std::vector<unsigned char>* pRgba);

// The heat map of a picture against the truth with the legend in its top right corner; an
// empty picture when the sizes differ.
RgbPicture ErrorMapWithLegend(const RgbPicture& picture, const RgbPicture& truth);
