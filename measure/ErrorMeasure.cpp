// Pixel errors against the truth, their figures and the heat map.
#include "measure/ErrorMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

std::vector<unsigned char> PixelErrors(const RgbPicture& picture, const RgbPicture& truth) {
    std::vector<unsigned char> errors;
    if (picture.Empty() || truth.Empty() || picture.width != truth.width || picture.height != truth.height ||
        picture.rgb.size() != truth.rgb.size())
        return errors;
    const size_t n = picture.rgb.size() / 3;
    errors.resize(n);
    const unsigned char* a = picture.rgb.data();
    const unsigned char* b = truth.rgb.data();
    for (size_t i = 0; i < n; ++i, a += 3, b += 3) {
        int d0 = std::abs(a[0] - b[0]), d1 = std::abs(a[1] - b[1]), d2 = std::abs(a[2] - b[2]);
        errors[i] = static_cast<unsigned char>(std::max(d0, std::max(d1, d2)));
    }
    return errors;
}

namespace {

// What the figures are summed from, pixel by pixel.
struct FigureSums {
    long histogram[256] = {};  // of the aliased pixels' errors: levels are whole numbers
    double dSquares = 0.0;
    long nPixels = 0;
    long nAliased = 0;
    long nAliasedSum = 0;
    int nMax = 0;

    void Add(int e, bool bAliased) {
        dSquares += static_cast<double>(e) * e;
        ++nPixels;
        if (e > nMax) nMax = e;
        if (bAliased) {
            ++histogram[e];
            ++nAliased;
            nAliasedSum += e;
        }
    }

    ErrorFigures Finish() const {
        ErrorFigures f;
        f.dPsnr = std::numeric_limits<double>::infinity();
        f.nMaxError = nMax;
        f.nAliasedPixels = nAliased;
        if (dSquares > 0.0) f.dPsnr = 10.0 * std::log10(255.0 * 255.0 / (dSquares / static_cast<double>(nPixels)));
        if (nAliased > 0) {
            f.dMeanAliased = static_cast<double>(nAliasedSum) / static_cast<double>(nAliased);
            // Nearest rank: the smallest level at or below which ceil(0.99 n) of the pixels lie.
            const long nRank = (nAliased * 99 + 99) / 100;
            long nSeen = 0;
            for (int level = 0; level < 256; ++level) {
                nSeen += histogram[level];
                if (nSeen >= nRank) {
                    f.nP99Aliased = level;
                    break;
                }
            }
        }
        return f;
    }
};

// The heat colours as RGBA bytes.
struct HeatTable {
    unsigned char rgba[256][4];
    HeatTable() {
        for (int level = 0; level < 256; ++level) {
            unsigned c = HeatColour(level);
            rgba[level][0] = static_cast<unsigned char>(c >> 16);
            rgba[level][1] = static_cast<unsigned char>(c >> 8);
            rgba[level][2] = static_cast<unsigned char>(c);
            rgba[level][3] = 255;
        }
    }
};

// Copies the legend into the top right corner of an RGBA map whose rows run from the bottom.
void CopyLegendIntoRgba(std::vector<unsigned char>* pRgba, int nWidth, int nHeight);

}  // namespace

ErrorFigures FiguresFromErrors(const std::vector<unsigned char>& errors, const std::vector<unsigned char>& offErrors) {
    if (errors.empty() || errors.size() != offErrors.size()) {
        ErrorFigures f;
        f.dPsnr = std::numeric_limits<double>::infinity();
        return f;
    }
    FigureSums sums;
    for (size_t i = 0; i < errors.size(); ++i) sums.Add(errors[i], offErrors[i] > kAliasedThreshold);
    return sums.Finish();
}

bool MeasureRgbaBottomUp(const unsigned char* pRgba, int nWidth, int nHeight, const RgbPicture& truth,
                         const std::vector<unsigned char>& offErrors, ErrorFigures* pFigures,
                         std::vector<unsigned char>* pMapRgba) {
    const size_t n = static_cast<size_t>(nWidth > 0 ? nWidth : 0) * static_cast<size_t>(nHeight > 0 ? nHeight : 0);
    if (!pRgba || n == 0 || truth.width != nWidth || truth.height != nHeight || truth.rgb.size() != n * 3 ||
        offErrors.size() != n)
        return false;
    static const HeatTable kHeat;
    if (pMapRgba) pMapRgba->resize(n * 4);
    FigureSums sums;
    for (int r = 0; r < nHeight; ++r) {
        // Row r from the bottom is row nHeight - 1 - r of the truth and of off's errors.
        const size_t top = static_cast<size_t>(nHeight - 1 - r) * static_cast<size_t>(nWidth);
        const unsigned char* a = pRgba + static_cast<size_t>(r) * static_cast<size_t>(nWidth) * 4;
        const unsigned char* b = &truth.rgb[top * 3];
        const unsigned char* off = &offErrors[top];
        unsigned char* out = pMapRgba ? &(*pMapRgba)[static_cast<size_t>(r) * static_cast<size_t>(nWidth) * 4] : nullptr;
        for (int x = 0; x < nWidth; ++x, a += 4, b += 3) {
            int d0 = std::abs(a[0] - b[0]), d1 = std::abs(a[1] - b[1]), d2 = std::abs(a[2] - b[2]);
            const int e = std::max(d0, std::max(d1, d2));
            sums.Add(e, off[x] > kAliasedThreshold);
            if (out) {
                std::copy(kHeat.rgba[e], kHeat.rgba[e] + 4, out);
                out += 4;
            }
        }
    }
    *pFigures = sums.Finish();
    if (pMapRgba) CopyLegendIntoRgba(pMapRgba, nWidth, nHeight);
    return true;
}

bool MeasureAgainstTruth(const RgbPicture& picture, const RgbPicture& off, const RgbPicture& truth,
                         ErrorFigures* pFigures) {
    std::vector<unsigned char> errors = PixelErrors(picture, truth);
    std::vector<unsigned char> offErrors = PixelErrors(off, truth);
    if (errors.empty() || offErrors.size() != errors.size()) return false;
    *pFigures = FiguresFromErrors(errors, offErrors);
    return true;
}

std::string FormatMean(double dMean) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.2f", dMean);
    return sz;
}

std::string FormatPsnr(double dPsnr) {
    if (std::isinf(dPsnr)) return "inf";
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.2f", dPsnr);
    return sz;
}

std::string DescribeFigures(const ErrorFigures& f) {
    return "err " + FormatMean(f.dMeanAliased) + ", p99 " + std::to_string(f.nP99Aliased) + ", PSNR " +
           FormatPsnr(f.dPsnr) + " dB";
}

namespace {

// The colour stops of the heat map: level and colour, linear between them.
struct HeatStop {
    int level;
    int r, g, b;
};
const HeatStop kHeatStops[] = {
    {1, 48, 0, 96}, {8, 110, 0, 170}, {16, 200, 0, 100}, {32, 255, 70, 0}, {48, 255, 190, 0}, {64, 255, 255, 255},
};

}  // namespace

unsigned HeatColour(int nLevel) {
    if (nLevel <= 0) return 0;
    const int nStops = static_cast<int>(sizeof kHeatStops / sizeof kHeatStops[0]);
    if (nLevel >= kHeatStops[nStops - 1].level) {
        const HeatStop& top = kHeatStops[nStops - 1];
        return (unsigned(top.r) << 16) | (unsigned(top.g) << 8) | unsigned(top.b);
    }
    for (int i = 0; i + 1 < nStops; ++i) {
        const HeatStop& a = kHeatStops[i];
        const HeatStop& b = kHeatStops[i + 1];
        if (nLevel < a.level || nLevel > b.level) continue;
        double t = static_cast<double>(nLevel - a.level) / (b.level - a.level);
        auto mix = [t](int x, int y) { return static_cast<unsigned>(std::lround(x + (y - x) * t)); };
        return (mix(a.r, b.r) << 16) | (mix(a.g, b.g) << 8) | mix(a.b, b.b);
    }
    return 0;
}

RgbPicture HeatMapPicture(const std::vector<unsigned char>& errors, int nWidth, int nHeight) {
    RgbPicture map;
    if (nWidth <= 0 || nHeight <= 0 || errors.size() != static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight))
        return map;
    unsigned colours[256];
    for (int level = 0; level < 256; ++level) colours[level] = HeatColour(level);
    map.width = nWidth;
    map.height = nHeight;
    map.rgb.resize(errors.size() * 3);
    for (size_t i = 0; i < errors.size(); ++i) {
        unsigned c = colours[errors[i]];
        map.rgb[i * 3] = static_cast<unsigned char>(c >> 16);
        map.rgb[i * 3 + 1] = static_cast<unsigned char>(c >> 8);
        map.rgb[i * 3 + 2] = static_cast<unsigned char>(c);
    }
    return map;
}

namespace {

// The legend's layout, in font pixels (multiplied by the scale): a margin, the title line, the
// bar (one font pixel a level) with the labels to its right.
const int kLegendMargin = 4;
const int kLegendBarWidth = 6;
const int kLegendTitleHeight = 10;
const unsigned kLegendPanel = 0x202020;
const unsigned kLegendText = 0xF0F0F0;

}  // namespace

int HeatLegendWidth(int nScale) {
    return (kLegendMargin + kLegendBarWidth + 3 + LabelWidth("64+", 1) + kLegendMargin) * nScale;
}

int HeatLegendHeight(int nScale) {
    return (kLegendMargin + kLegendTitleHeight + kHeatMapFullScale + 1 + 4 + kLegendMargin) * nScale;
}

void DrawHeatLegend(RgbPicture* pic, int nX, int nY, int nScale) {
    const int w = HeatLegendWidth(nScale), h = HeatLegendHeight(nScale);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic->Put(nX + x, nY + y, kLegendPanel);
    const int m = kLegendMargin * nScale;
    DrawLabel(pic, nX + m, nY + m, "ERROR", nScale, kLegendText);
    // Level L sits kHeatMapFullScale - L font pixels below the bar's top.
    const int barTop = nY + m + kLegendTitleHeight * nScale + 3 * nScale;
    const int barX = nX + m;
    for (int level = 0; level <= kHeatMapFullScale; ++level) {
        unsigned c = HeatColour(level);
        int y0 = barTop + (kHeatMapFullScale - level) * nScale;
        for (int dy = 0; dy < nScale; ++dy)
            for (int dx = 0; dx < kLegendBarWidth * nScale; ++dx) pic->Put(barX + dx, y0 + dy, c);
    }
    const int labelX = barX + (kLegendBarWidth + 3) * nScale;
    for (int level = 0; level <= kHeatMapFullScale; level += 16) {
        std::string text = std::to_string(level) + (level == kHeatMapFullScale ? "+" : "");
        int yMid = barTop + (kHeatMapFullScale - level) * nScale + nScale / 2;
        DrawLabel(pic, labelX, yMid - 3 * nScale, text, nScale, kLegendText);
        // A tick from the bar to the label.
        for (int dx = 0; dx < 2 * nScale; ++dx)
            for (int dy = 0; dy < nScale; ++dy)
                pic->Put(barX + kLegendBarWidth * nScale + dx, yMid - nScale / 2 + dy, kLegendText);
    }
}

void DrawLegendOnMap(RgbPicture* pMap) {
    int nScale = pMap->height >= 400 ? 2 : 1;
    if (pMap->width >= HeatLegendWidth(nScale) && pMap->height >= HeatLegendHeight(nScale))
        DrawHeatLegend(pMap, pMap->width - HeatLegendWidth(nScale), 0, nScale);
}

void HeatMapRgbaBottomUp(const std::vector<unsigned char>& errors, int nWidth, int nHeight,
                         std::vector<unsigned char>* pRgba) {
    pRgba->clear();
    if (nWidth <= 0 || nHeight <= 0 || errors.size() != static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight))
        return;
    static const HeatTable kHeat;
    pRgba->resize(errors.size() * 4);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* e = &errors[static_cast<size_t>(y) * static_cast<size_t>(nWidth)];
        unsigned char* out = &(*pRgba)[static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) * 4];
        for (int x = 0; x < nWidth; ++x, out += 4) std::copy(kHeat.rgba[e[x]], kHeat.rgba[e[x]] + 4, out);
    }
    CopyLegendIntoRgba(pRgba, nWidth, nHeight);
}

namespace {

void CopyLegendIntoRgba(std::vector<unsigned char>* pRgba, int nWidth, int nHeight) {
    const int nScale = nHeight >= 400 ? 2 : 1;
    const int lw = HeatLegendWidth(nScale), lh = HeatLegendHeight(nScale);
    if (nWidth < lw || nHeight < lh) return;
    RgbPicture legend = RgbPicture::Filled(lw, lh, 0);
    DrawHeatLegend(&legend, 0, 0, nScale);
    for (int y = 0; y < lh; ++y) {
        const unsigned char* src = &legend.rgb[static_cast<size_t>(y) * static_cast<size_t>(lw) * 3];
        unsigned char* out = &(*pRgba)[(static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) +
                                        static_cast<size_t>(nWidth - lw)) * 4];
        for (int x = 0; x < lw; ++x, src += 3, out += 4) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
        }
    }
}

}  // namespace

RgbPicture ErrorMapWithLegend(const RgbPicture& picture, const RgbPicture& truth) {
    RgbPicture map = HeatMapPicture(PixelErrors(picture, truth), picture.width, picture.height);
    if (!map.Empty()) DrawLegendOnMap(&map);
    return map;
}
