// Edge measure, edge search and sheet layout of msaa-compare.
#include "compare_picture.h"

#include "measure/ErrorMeasure.h"

#include <algorithm>
#include <cstdlib>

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

// Draws the crop of nCropWidth x nCropHeight around (nCropX, nCropY) of a picture magnified nZoom
// times with its top left corner at (nX, nY); outside the picture black.
void DrawMagnifiedCrop(RgbPicture* sheet, const RgbPicture& f, int nX, int nY, int nCropX, int nCropY,
                       int nCropWidth, int nCropHeight, int nZoom) {
    for (int y = 0; y < nCropHeight * nZoom; ++y)
        for (int x = 0; x < nCropWidth * nZoom; ++x) {
            int sx = nCropX - nCropWidth / 2 + x / nZoom, sy = nCropY - nCropHeight / 2 + y / nZoom;
            sheet->Put(nX + x, nY + y, f.At(sx, sy));
        }
}

}  // namespace

RgbPicture ComposeSheet(const std::vector<SheetColumn>& columns, int nCropX, int nCropY, int nCropWidth,
                        int nCropHeight, int nZoom) {
    const int kGap = 16, kLabelScale = 3, kLineHeight = 10 * kLabelScale, kLegendScale = 2;
    const unsigned kBackground = 0x303030, kLabelColour = 0xF0F0F0, kFrameLine = 0xC0C040;
    int nFrameWidth = 0, nFrameHeight = 0;
    bool bHeat = false;
    for (const SheetColumn& c : columns) {
        nFrameWidth = std::max(nFrameWidth, c.frame.width);
        nFrameHeight = std::max(nFrameHeight, c.frame.height);
        bHeat = bHeat || !c.heat.Empty();
    }
    const int nZoomWidth = nCropWidth * nZoom, nZoomHeight = nCropHeight * nZoom;
    const int nColumnWidth = std::max(nFrameWidth, nZoomWidth);
    const int nHeatHeight = bHeat ? std::max(nZoomHeight, HeatLegendHeight(kLegendScale)) + kGap : 0;
    const int nLegendWidth = bHeat ? HeatLegendWidth(kLegendScale) + kGap : 0;
    int n = static_cast<int>(columns.size());
    // As many columns a row as fit (one at least); the rows one under the other.
    const int nPerRow = std::max(1, std::min(n, (kMaxSheetWidth - kGap - nLegendWidth) / (nColumnWidth + kGap)));
    const int nRows = n == 0 ? 1 : (n + nPerRow - 1) / nPerRow;
    int nLabelLines = 1;
    for (const SheetColumn& c : columns)
        nLabelLines = std::max(nLabelLines, 1 + static_cast<int>(std::count(c.label.begin(), c.label.end(), '\n')));
    const int nRowHeight = nFrameHeight + kGap + nZoomHeight + kGap + nHeatHeight + nLabelLines * kLineHeight + kGap;
    RgbPicture sheet = RgbPicture::Filled(kGap + (n == 0 ? 0 : nPerRow) * (nColumnWidth + kGap) + nLegendWidth,
                                          kGap + nRows * nRowHeight, kBackground);

    for (int i = 0; i < n; ++i) {
        const SheetColumn& column = columns[static_cast<size_t>(i)];
        const RgbPicture& f = column.frame;
        const int x0 = kGap + (i % nPerRow) * (nColumnWidth + kGap), y0 = kGap + (i / nPerRow) * nRowHeight;
        const int zy = y0 + nFrameHeight + kGap, hy = zy + nZoomHeight + kGap;
        int fx = x0 + (nColumnWidth - f.width) / 2, fy = y0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) sheet.Put(fx + x, fy + y, f.At(x, y));
        // A box on the frame marks where the crop comes from.
        int bx = fx + nCropX - nCropWidth / 2 - 1, by = fy + nCropY - nCropHeight / 2 - 1;
        for (int k = 0; k <= nCropWidth + 1; ++k) {
            sheet.Put(bx + k, by, kFrameLine);
            sheet.Put(bx + k, by + nCropHeight + 1, kFrameLine);
        }
        for (int k = 0; k <= nCropHeight + 1; ++k) {
            sheet.Put(bx, by + k, kFrameLine);
            sheet.Put(bx + nCropWidth + 1, by + k, kFrameLine);
        }
        int zx = x0 + (nColumnWidth - nZoomWidth) / 2;
        DrawMagnifiedCrop(&sheet, f, zx, zy, nCropX, nCropY, nCropWidth, nCropHeight, nZoom);
        if (!column.heat.Empty())
            DrawMagnifiedCrop(&sheet, column.heat, zx, hy, nCropX, nCropY, nCropWidth, nCropHeight, nZoom);
        // One line of the label after the other, each starting at the crop's left edge.
        const std::string& label = column.label;
        int ly = hy + nHeatHeight;
        for (size_t start = 0; start <= label.size();) {
            size_t end = label.find('\n', start);
            if (end == std::string::npos) end = label.size();
            DrawLabel(&sheet, zx, ly, label.substr(start, end - start), kLabelScale, kLabelColour);
            ly += kLineHeight;
            start = end + 1;
        }
    }
    if (bHeat)
        DrawHeatLegend(&sheet, kGap + nPerRow * (nColumnWidth + kGap), kGap + nFrameHeight + kGap + nZoomHeight + kGap,
                       kLegendScale);
    return sheet;
}
