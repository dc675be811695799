// Edge measure, edge search and sheet layout of msaa-compare.
#include "compare_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

// Measures how smooth the edges in a picture are, finds an edge worth magnifying, and paints the
// comparison sheet. The edge tests work on the sum of the three channels, so two colours with
// equal sums look the same to them: pure red and pure blue are both 255 and form no step. A
// position outside the picture reads as 0, like black, so the tests check their bounds before
// trusting a neighbour. All drawing goes through PutPixel, which drops what falls outside, so
// labels and boxes may overlap the border. No state is kept between calls.
int RgbPicture::Intensity(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return p[0] + p[1] + p[2];
}

namespace {

// Step sizes: the two sides must differ by this much in intensity (of 765), and each side must be
// flat to within a sixth of the step.
const int kMinStep = 96;

// True when the five intensities a2 a1 p b1 b2 put p part-way across a sharp step from a to b.
bool PartlyAcross(int a2, int a1, int p, int b1, int b2) {
    // With intensities 0, 0, 300, 600, 600 the step is 600 and the margin 100. Both sides are flat
    // and 300 lies between 100 and 500, so the pixel counts. A middle value of 80 would belong to
    // the dark side.
    int d = std::abs(a1 - b1);
    if (d < kMinStep) return false;
    int margin = d / 6;
    if (std::abs(a2 - a1) > margin || std::abs(b2 - b1) > margin) return false;
    int lo = std::min(a1, b1), hi = std::max(a1, b1);
    return p > lo + margin && p < hi - margin;
}

}  // namespace

int CountPartialEdgePixels(const RgbPicture& pic) {
    int nCount = 0;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            int p = pic.Intensity(x, y);
            // Two neighbours are needed on each side, so the outer two columns are left out of
            // this test. Without that, the zeros read from outside would pass for a flat black
            // side.
            bool bAcrossRow = x >= 2 && x + 2 < pic.width &&
                              PartlyAcross(pic.Intensity(x - 2, y), pic.Intensity(x - 1, y), p,
                                           pic.Intensity(x + 1, y), pic.Intensity(x + 2, y));
            // The column is examined only when the row did not match, which saves work and lets
            // one pixel add at most one to the count.
            bool bAcrossColumn = !bAcrossRow && y >= 2 && y + 2 < pic.height &&
                                 PartlyAcross(pic.Intensity(x, y - 2), pic.Intensity(x, y - 1), p,
                                              pic.Intensity(x, y + 1), pic.Intensity(x, y + 2));
            if (bAcrossRow || bAcrossColumn) ++nCount;
        }
    }
    return nCount;
}

namespace {

// True when row y steps sharply between x - 1 and x, from one flat side to another.
bool IsStep(const RgbPicture& pic, int x, int y) {
    // The test reads x - 2 to x + 1, so x itself is the first pixel on the right side of the step.
    // Rejecting every other x here lets StepInRow probe past the borders, even at negative
    // positions.
    if (x < 2 || x + 1 >= pic.width) return false;
    int a2 = pic.Intensity(x - 2, y), a1 = pic.Intensity(x - 1, y);
    int b1 = pic.Intensity(x, y), b2 = pic.Intensity(x + 1, y);
    return std::abs(a1 - b1) >= 150 && std::abs(a2 - a1) <= 24 && std::abs(b2 - b1) <= 24;
}

// The x of the step in row y nearest to xNear, at most nRange away; -1 when none.
int StepInRow(const RgbPicture& pic, int y, int xNear, int nRange) {
    // The search widens one pixel at a time from xNear, so the first hit is the nearest; at equal
    // distance the left one wins. As IsStep refuses x below 2, -1 cannot be mistaken for a found
    // position.
    for (int d = 0; d <= nRange; ++d) {
        if (IsStep(pic, xNear - d, y)) return xNear - d;
        if (d > 0 && IsStep(pic, xNear + d, y)) return xNear + d;
    }
    return -1;
}

}  // namespace

void FindSlantedEdge(const RgbPicture& pic, int* pnX, int* pnY) {
    *pnX = pic.width / 2;
    *pnY = pic.height / 2;
    // The edge is followed this many rows up and down; it must move sideways at a steady rate
    // of at least a pixel every twelve rows, so that the crop shows a slanted line, not a corner.
    const int kReach = 20;
    // A negative distance marks that no edge has been found yet, in which case the centre written
    // to the outputs above stands as the answer.
    long bestDistance = -1;
    // Keeping kReach rows free above and below means every row probed further down lies inside the
    // picture.
    for (int y = kReach; y + kReach < pic.height; ++y) {
        for (int x = 2; x < pic.width; ++x) {
            if (!IsStep(pic, x, y)) continue;
            int xUp = StepInRow(pic, y - kReach, x, kReach);
            int xDown = StepInRow(pic, y + kReach, x, kReach);
            // The ends are 40 rows apart, so they must differ by at least 4 pixels: 4 * 12 = 48
            // passes, while 3 * 12 = 36 is below 40 and counts as too steep.
            if (xUp < 0 || xDown < 0 || std::abs(xDown - xUp) * 12 < 2 * kReach) continue;
            // Both halves lean the same way by about the same amount.
            if (std::abs((x - xUp) - (xDown - x)) > 3) continue;
            bool bSteady = true;
            // Every fourth row from -16 to +16 is checked against the straight line through the
            // two ends. With xUp 90, x 100 and xDown 110, the row at k = -16 is expected at 100 +
            // 20 * -16 / 40 = 92, and a step within 3 pixels of that is accepted.
            for (int k = -kReach + 4; k < kReach && bSteady; k += 4) {
                int predicted = x + (xDown - xUp) * k / (2 * kReach);
                int found = StepInRow(pic, y + k, predicted, 3);
                bSteady = found >= 0;
            }
            if (!bSteady) continue;
            long dx = x - pic.width / 2, dy = y - pic.height / 2;
            long distance = dx * dx + dy * dy;
            // Squared distances order the same way as true ones, so no root is taken. The strict
            // comparison keeps the first edge found, the topmost and then the leftmost, when
            // several are equally near.
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                *pnX = x;
                *pnY = y;
            }
        }
    }
}

namespace {

// 5x7 glyphs, one byte a row, the five low bits from left (16) to right (1).
struct Glyph {
    char c;
    unsigned char rows[7];
};
// The blank must stay in the table: DrawLabel falls back on it for characters without a glyph and
// uses the result without a null check.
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
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* FindGlyph(char c) {
    // Lower-case letters share the capital glyphs. The cast to unsigned char is required because
    // toupper is undefined for the negative values a plain char can hold.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// The colour is packed as 0xRRGGBB. Only width and height are checked, so rgb must already have
// the size they imply.
void PutPixel(RgbPicture* pic, int x, int y, unsigned colour) {
    if (x < 0 || y < 0 || x >= pic->width || y >= pic->height) return;
    unsigned char* p = &pic->rgb[(static_cast<size_t>(y) * static_cast<size_t>(pic->width) + static_cast<size_t>(x)) * 3];
    p[0] = static_cast<unsigned char>(colour >> 16);
    p[1] = static_cast<unsigned char>(colour >> 8);
    p[2] = static_cast<unsigned char>(colour);
}

}  // namespace

int DrawLabel(RgbPicture* pic, int nX, int nY, const std::string& text, int nScale, unsigned nColour) {
    int x = nX;
    for (char c : text) {
        const Glyph* g = FindGlyph(c);
        if (!g) g = FindGlyph(' ');
        // Each set bit becomes a square of nScale pixels a side. At scale 3, the font pixel in
        // column 2 and row 3 covers x + 6 to x + 8 and nY + 9 to nY + 11.
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row] & (16 >> col))
                    for (int dy = 0; dy < nScale; ++dy)
                        for (int dx = 0; dx < nScale; ++dx)
                            PutPixel(pic, x + col * nScale + dx, nY + row * nScale + dy, nColour);
        // Five columns and one empty one make up a character cell. The returned width includes
        // that last gap, so two characters at scale 3 measure 36.
        x += 6 * nScale;
    }
    return x - nX;
}

RgbPicture ComposeSheet(const std::vector<SheetColumn>& columns, int nCropX, int nCropY, int nCropWidth,
                        int nCropHeight, int nZoom) {
    const int kGap = 16, kLabelScale = 3, kLineHeight = 10 * kLabelScale;
    const unsigned kBackground = 0x303030, kLabelColour = 0xF0F0F0, kFrameLine = 0xC0C040;
    int nFrameWidth = 0, nFrameHeight = 0;
    for (const SheetColumn& c : columns) {
        nFrameWidth = std::max(nFrameWidth, c.frame.width);
        nFrameHeight = std::max(nFrameHeight, c.frame.height);
    }
    const int nZoomWidth = nCropWidth * nZoom, nZoomHeight = nCropHeight * nZoom;
    // All columns share the width of the widest frame or crop, so frames of different sizes still
    // line up in a regular grid.
    const int nColumnWidth = std::max(nFrameWidth, nZoomWidth);
    RgbPicture sheet;
    int n = static_cast<int>(columns.size());
    // There is a gap before the first column and after each one. Two columns of 400 pixels give 16
    // + 2 * 416 = 848.
    sheet.width = kGap + n * (nColumnWidth + kGap);
    int nLabelLines = 1;
    for (const SheetColumn& c : columns)
        nLabelLines = std::max(nLabelLines, 1 + static_cast<int>(std::count(c.label.begin(), c.label.end(), '\n')));
    sheet.height = kGap + nFrameHeight + kGap + nZoomHeight + kGap + nLabelLines * kLineHeight + kGap;
    // The buffer has to be sized before the first PutPixel, which writes into it directly.
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3, 0);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) PutPixel(&sheet, x, y, kBackground);

    for (int i = 0; i < n; ++i) {
        const RgbPicture& f = columns[static_cast<size_t>(i)].frame;
        int x0 = kGap + i * (nColumnWidth + kGap);
        int fx = x0 + (nColumnWidth - f.width) / 2, fy = kGap;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const unsigned char* p = &f.rgb[(static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)) * 3];
                PutPixel(&sheet, fx + x, fy + y, (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
            }
        // A box on the frame marks where the crop comes from.
        int bx = fx + nCropX - nCropWidth / 2 - 1, by = fy + nCropY - nCropHeight / 2 - 1;
        // The box lies one pixel outside the crop, hence the start at -1 and the nCropWidth + 2
        // pixels per side. It is painted after the frame, so that the frame does not cover it.
        for (int k = 0; k <= nCropWidth + 1; ++k) {
            PutPixel(&sheet, bx + k, by, kFrameLine);
            PutPixel(&sheet, bx + k, by + nCropHeight + 1, kFrameLine);
        }
        for (int k = 0; k <= nCropHeight + 1; ++k) {
            PutPixel(&sheet, bx, by + k, kFrameLine);
            PutPixel(&sheet, bx + nCropWidth + 1, by + k, kFrameLine);
        }
        int zx = x0 + (nColumnWidth - nZoomWidth) / 2, zy = kGap + nFrameHeight + kGap;
        for (int y = 0; y < nZoomHeight; ++y)
            for (int x = 0; x < nZoomWidth; ++x) {
                // Integer division repeats each source pixel nZoom times in both directions, so
                // the pixels stay hard-edged squares: at zoom 8, columns 0 to 7 all show the first
                // one. Reading from the frame and not the sheet keeps the marking box out of the
                // crop, and places beyond the frame come out black.
                int sx = nCropX - nCropWidth / 2 + x / nZoom, sy = nCropY - nCropHeight / 2 + y / nZoom;
                unsigned colour = 0;
                if (sx >= 0 && sy >= 0 && sx < f.width && sy < f.height) {
                    const unsigned char* p = &f.rgb[(static_cast<size_t>(sy) * static_cast<size_t>(f.width) + static_cast<size_t>(sx)) * 3];
                    colour = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
                }
                PutPixel(&sheet, zx + x, zy + y, colour);
            }
        // One line of the label after the other, each starting at the crop's left edge.
        const std::string& label = columns[static_cast<size_t>(i)].label;
        int ly = zy + nZoomHeight + kGap;
        // The comparison includes label.size(), so an empty label or one ending in a line break
        // still takes its line, matching the count behind the sheet's height. For "AB\nC", start
        // runs 0, 3 and then 5, which exceeds the size of 4 and ends the loop.
        for (size_t start = 0; start <= label.size();) {
            size_t end = label.find('\n', start);
            if (end == std::string::npos) end = label.size();
            DrawLabel(&sheet, zx, ly, label.substr(start, end - start), kLabelScale, kLabelColour);
            ly += kLineHeight;
            start = end + 1;
        }
    }
    return sheet;
}
