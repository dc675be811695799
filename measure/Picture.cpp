// The RGB picture's pixel access and the 5x7 label font.
#include "measure/Picture.h"

#include <cctype>

// Reads and writes single pixels of a picture held as three bytes each, red first, in rows without
// padding, and draws text into it from a small built-in font. Every pixel access checks its
// bounds, so reads outside give 0, the same as black, and writes outside do nothing. DrawLabel
// looks up each character with FindGlyph and sets its pixels through Put, which is why a label may
// run over the picture's edge.
int RgbPicture::Intensity(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return p[0] + p[1] + p[2];
}

// A size of zero or less returns before any pixels are allocated. The casts keep the low byte of
// each shift, so 0xFF8000 is stored as 255, 128, 0.
RgbPicture RgbPicture::Filled(int nWidth, int nHeight, unsigned nColour) {
    RgbPicture p;
    if (nWidth <= 0 || nHeight <= 0) return p;
    p.width = nWidth;
    p.height = nHeight;
    p.rgb.resize(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        p.rgb[i] = static_cast<unsigned char>(nColour >> 16);
        p.rgb[i + 1] = static_cast<unsigned char>(nColour >> 8);
        p.rgb[i + 2] = static_cast<unsigned char>(nColour);
    }
    return p;
}

unsigned RgbPicture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
}

// The index is worked out in size_t so that large pictures do not overflow int: in a picture 10
// wide, (3, 2) starts at byte (2 * 10 + 3) * 3 = 69. Bits of the colour above the low 24 are
// dropped.
void RgbPicture::Put(int x, int y, unsigned nColour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    p[0] = static_cast<unsigned char>(nColour >> 16);
    p[1] = static_cast<unsigned char>(nColour >> 8);
    p[2] = static_cast<unsigned char>(nColour);
}

namespace {

// 5x7 glyphs, one byte a row, the five low bits from left (16) to right (1).
struct Glyph {
    char c;
    unsigned char rows[7];
};
// A row of 14 is 8 + 4 + 2, the three middle columns. The space must stay in the table, because
// DrawLabel falls back on it without checking for null.
const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},
    {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},
    {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'C', {14, 17, 16, 16, 16, 17, 14}}, {'D', {28, 18, 17, 17, 17, 18, 28}},
    {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}},
    {'I', {14, 4, 4, 4, 4, 4, 14}},      {'J', {7, 2, 2, 2, 2, 18, 12}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}},
    {'O', {14, 17, 17, 17, 17, 17, 14}}, {'P', {30, 17, 17, 30, 16, 16, 16}},
    {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'V', {17, 17, 17, 17, 17, 10, 4}},
    {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},        {'-', {0, 0, 0, 31, 0, 0, 0}},
    {',', {0, 0, 0, 0, 12, 4, 8}},       {'.', {0, 0, 0, 0, 0, 12, 12}},
    {'+', {0, 4, 4, 31, 4, 4, 0}},       {'/', {1, 1, 2, 4, 8, 16, 16}},
    {'%', {24, 25, 2, 4, 8, 19, 3}},     {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* FindGlyph(char c) {
    // Lower case shares the capitals' glyphs. The cast to unsigned char matters because toupper is
    // undefined for negative values other than EOF.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

}  // namespace

// Only the lit pixels are written, so the background shows through between them. The result is the
// full advance, counting the gap after the last character and whatever fell outside the picture.
int DrawLabel(RgbPicture* pic, int nX, int nY, const std::string& text, int nScale, unsigned nColour) {
    int x = nX;
    for (char c : text) {
        const Glyph* g = FindGlyph(c);
        // A character without a glyph leaves a blank cell, so the ones after it keep their places.
        if (!g) g = FindGlyph(' ');
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row] & (16 >> col))
                    for (int dy = 0; dy < nScale; ++dy)
                        for (int dx = 0; dx < nScale; ++dx)
                            pic->Put(x + col * nScale + dx, nY + row * nScale + dy, nColour);
        // Five columns and one of spacing: at scale 2 each character takes 12 pixels, so "err"
        // returns 36.
        x += 6 * nScale;
    }
    return x - nX;
}
