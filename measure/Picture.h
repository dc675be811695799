// An RGB picture in memory, rows top to bottom, and the small built-in font that labels pictures
// (the comparison sheet, the error map's legend).
#pragma once

#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom, 3 bytes a pixel

    bool Empty() const { return width <= 0 || height <= 0; }
    // The intensity (r + g + b) at (x, y); 0 outside.
    int Intensity(int x, int y) const;
    // A picture of this size filled with one colour (0xRRGGBB).
    static RgbPicture Filled(int nWidth, int nHeight, unsigned nColour);
    // The pixel at (x, y) as 0xRRGGBB; 0 outside.
    unsigned At(int x, int y) const;
    // Sets the pixel at (x, y) to 0xRRGGBB; nothing outside.
    void Put(int x, int y, unsigned nColour);
};

// Draws text with the built-in 5x7 font, each font pixel nScale x nScale, at (nX, nY) for the
// top left corner; letters are drawn upper-case, and anything the font lacks as a blank. Each
// character advances 6 x nScale. Returns the width drawn.
int DrawLabel(RgbPicture* pPicture, int nX, int nY, const std::string& text, int nScale, unsigned nColour);
// The width DrawLabel gives the text.
inline int LabelWidth(const std::string& text, int nScale) { return static_cast<int>(text.size()) * 6 * nScale; }
