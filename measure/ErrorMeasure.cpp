// Pixel errors against the truth, their figures and the heat map.
#include "measure/ErrorMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Measures how far a picture strays from a truth of the same size and paints the errors as
// colours. A pixel's error is the largest of its three channel differences, and a pixel counts as
// aliased where the off picture's error passes kAliasedThreshold. There are two routes to the
// figures: lists of one error byte a pixel, made here and summed by FiguresFromErrors, or
// PrepareTruth once and then MeasureReadBack for each read-back that is compared with it. Both sum
// into FigureSums and end in its Finish. The list route reports pictures that do not match in size
// by an empty list, which its callers test for.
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

// What the figures are summed from: the number of pixels, their squared errors and the
// largest, and how many aliased pixels have each error (levels are whole numbers, so the
// aliased pixels' histogram holds their count, mean and percentile).
struct FigureSums {
    unsigned long long aliased[256] = {};
    unsigned long long nPixels = 0;
    unsigned long long nSquares = 0;
    int nMax = 0;

    // The error must be 0 to 255, as it indexes the histogram; its square, at most 65025, fits an
    // int.
    void Add(int e, bool bAliased) {
        ++nPixels;
        nSquares += static_cast<unsigned long long>(e * e);
        if (e > nMax) nMax = e;
        if (bAliased) ++aliased[e];
    }

    ErrorFigures Finish() const {
        ErrorFigures f;
        f.dPsnr = std::numeric_limits<double>::infinity();
        f.nMaxError = nMax;
        unsigned long long nAliased = 0, nAliasedSum = 0;
        for (int e = 0; e < 256; ++e) {
            nAliased += aliased[e];
            nAliasedSum += aliased[e] * static_cast<unsigned long long>(e);
        }
        f.nAliasedPixels = static_cast<long>(nAliased);
        // Infinity stays for a picture without error. A non-zero sum also means that nPixels is
        // not zero. Four pixels whose squares sum to 100 have a mean of 25, so 10 log10(65025 /
        // 25) gives 34.15 dB.
        if (nSquares > 0)
            f.dPsnr = 10.0 * std::log10(255.0 * 255.0 /
                                        (static_cast<double>(nSquares) / static_cast<double>(nPixels)));
        // Without aliased pixels there is nothing to divide by, and the mean and percentile keep
        // the values ErrorFigures starts with.
        if (nAliased > 0) {
            f.dMeanAliased = static_cast<double>(nAliasedSum) / static_cast<double>(nAliased);
            // Nearest rank: the smallest level at or below which ceil(0.99 n) of the pixels lie.
            const unsigned long long nRank = (nAliased * 99 + 99) / 100;
            // Adding 99 before the division rounds the rank up: 250 aliased pixels give 24849 /
            // 100 = 248, and a single one gives rank 1, never 0.
            unsigned long long nSeen = 0;
            for (int level = 0; level < 256; ++level) {
                nSeen += aliased[level];
                if (nSeen >= nRank) {
                    f.nP99Aliased = level;
                    break;
                }
            }
        }
        return f;
    }
};

// The heat colours as RGBA bytes, one 4-byte word a level.
struct HeatTable {
    std::uint32_t rgba[256];
    HeatTable() {
        for (int level = 0; level < 256; ++level) {
            const unsigned c = HeatColour(level);
            const unsigned char bytes[4] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                            static_cast<unsigned char>(c), 255};
            // Copied as bytes, so red comes first in memory whatever the machine's byte order. The
            // words are only to be copied whole, not shifted apart.
            std::memcpy(&rgba[level], bytes, 4);
        }
    }
};

// Built at the first call and shared from then on; C++ makes the initialisation of a local static
// safe between threads.
const HeatTable& Heat() {
    static const HeatTable kHeat;
    return kHeat;
}

// Copies the legend into the top right corner of an RGBA map whose rows run from the bottom.
void CopyLegendIntoRgba(std::vector<unsigned char>* pRgba, int nWidth, int nHeight);

// One row of a read-back picture against the ready truth (whose fourth byte marks the aliased
// pixels) added to the sums, and with pMap each pixel's heat colour.
void MeasureRow(const unsigned char* a, const unsigned char* b, int n, FigureSums* sums, const HeatTable& heat,
                unsigned char* pMap) {
    // Carries on from the vector loop into the plain loop below, which does the whole row where
    // SSE2 is absent.
    int x = 0;
#ifdef __SSE2__
    // Sixteen pixels at a time. The byte differences; in each pixel's 32-bit lane the largest
    // of its three low bytes, packed to 16 bits a pixel; their squares and largest summed in
    // the vector; only the aliased pixels go one by one into their histogram. Sixteen exact
    // pixels (the commonest case) are painted black in one go.
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i black = _mm_set1_epi32(static_cast<int>(heat.rgba[0]));
    auto errors = [&](int at, __m128i* pFlags) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * at));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * at));
        // Unsigned saturating subtraction stops at 0, so one of the two directions is zero and the
        // OR is the absolute difference: 10 against 14 gives 0 and 4, hence 4.
        const __m128i d = _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa));
        // The shifts bring the second and third bytes down onto the first, so only the lane's
        // lowest byte holds the pixel's error. The fourth byte never reaches it, so the flag in
        // the truth and the picture's alpha do not count as error.
        const __m128i m = _mm_max_epu8(_mm_max_epu8(d, _mm_srli_epi32(d, 8)), _mm_srli_epi32(d, 16));
        *pFlags = _mm_srli_epi32(pb, 24);
        return _mm_and_si128(m, lowByte);
    };
    __m128i squares = zero, largest = zero;
    int nSinceFlush = 0;
    alignas(16) unsigned short levels[16];
    for (; x + 16 <= n; x += 16) {
        __m128i f0, f1, f2, f3;
        const __m128i e0 = errors(x, &f0), e1 = errors(x + 4, &f1), e2 = errors(x + 8, &f2), e3 = errors(x + 12, &f3);
        // Errors of at most 255 pass the signed packing unchanged and in order, so levels[i] below
        // belongs to pixel x + i.
        const __m128i lo = _mm_packs_epi32(e0, e1), hi = _mm_packs_epi32(e2, e3);
        // One byte a pixel, 0 or 1: aliased or not.
        const __m128i flags = _mm_packs_epi16(_mm_packs_epi32(f0, f1), _mm_packs_epi32(f2, f3));
        // Bit i is set if pixel x + i is aliased.
        const int nAliasedMask = _mm_movemask_epi8(_mm_cmpgt_epi8(flags, zero));
        const __m128i any = _mm_or_si128(lo, hi);
        // Each 16-bit lane of the OR covers two pixels, i and i + 8; all 16 mask bits set means
        // that no pixel of the sixteen differs.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
            // Exact: nothing to square; the aliased ones have error 0.
            const __m128i nFlagged = _mm_sad_epu8(flags, zero);
            // The sum of absolute differences against zero adds up the flag bytes of each 8-byte
            // half separately, so the two halves are joined here.
            sums->aliased[0] += static_cast<unsigned>(_mm_cvtsi128_si32(nFlagged)) +
                                static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(nFlagged, 8)));
            if (pMap) {
                __m128i* out = reinterpret_cast<__m128i*>(pMap + 4 * x);
                _mm_storeu_si128(out, black);
                _mm_storeu_si128(out + 1, black);
                _mm_storeu_si128(out + 2, black);
                _mm_storeu_si128(out + 3, black);
            }
            // Skipping the flush counter is harmless, as squares has not grown; the pixels
            // themselves are counted from x after the loop.
            continue;
        }
        // madd squares each error and adds neighbours in pairs, so the eight 16-bit lanes become
        // four 32-bit sums.
        squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
        largest = _mm_max_epi16(largest, _mm_max_epi16(lo, hi));
        _mm_store_si128(reinterpret_cast<__m128i*>(levels), lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(levels + 8), hi);
        // Takes the lowest set bit, then clears it. The loop ends at zero, for which __builtin_ctz
        // is undefined.
        for (unsigned bits = static_cast<unsigned>(nAliasedMask); bits != 0; bits &= bits - 1)
            ++sums->aliased[levels[__builtin_ctz(bits)]];
        if (pMap)
            for (int i = 0; i < 16; ++i) std::memcpy(pMap + 4 * (x + i), &heat.rgba[levels[i]], 4);
        // A lane gains at most 2 x 2 x 255^2 a step: emptied into the sums long before it
        // could overflow its 32 bits.
        if (++nSinceFlush == 4096) {
            // 4096 steps of at most 260100 leave no more than 1,065,369,600 in a lane.
            alignas(16) unsigned lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), squares);
            sums->nSquares += static_cast<unsigned long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
            squares = zero;
            nSinceFlush = 0;
        }
    }
    // What has gathered since the last flush; without this the end of each row would be missing
    // from the sum.
    alignas(16) unsigned lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), squares);
    sums->nSquares += static_cast<unsigned long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    alignas(16) unsigned short tops[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tops), largest);
    for (unsigned short t : tops) sums->nMax = std::max(sums->nMax, static_cast<int>(t));
    // Here x is the number of pixels the vector loop took, exact ones included; Add counts the
    // others itself.
    sums->nPixels += static_cast<unsigned long long>(x);
#endif
    // The last n % 16 pixels: of a row of 37, the vector loop takes 32 and this one 5.
    for (; x < n; ++x) {
        const unsigned char* p = a + 4 * x;
        const unsigned char* q = b + 4 * x;
        const int d0 = std::abs(p[0] - q[0]), d1 = std::abs(p[1] - q[1]), d2 = std::abs(p[2] - q[2]);
        const int e = std::max(d0, std::max(d1, d2));
        sums->Add(e, q[3] != 0);
        if (pMap) std::memcpy(pMap + 4 * x, &heat.rgba[e], 4);
    }
}

}  // namespace

// The two lists are paired by index, so they must share one row order. Empty or unequal lists give
// the infinite PSNR of a perfect match, so a caller that must tell the two apart checks the sizes
// first, as MeasureAgainstTruth does.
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

// Does the row flip, the channel order and the threshold once, so that MeasureRow can compare
// bytes in place. The off errors must run from the top like the truth. On failure the result is
// left freshly reset.
bool PrepareTruth(const RgbPicture& truth, const std::vector<unsigned char>& offErrors, bool bBgra,
                  ReadyTruth* pReady) {
    *pReady = ReadyTruth();
    const size_t n = truth.Empty() ? 0 : static_cast<size_t>(truth.width) * static_cast<size_t>(truth.height);
    if (n == 0 || truth.rgb.size() != n * 3 || offErrors.size() != n) return false;
    pReady->width = truth.width;
    pReady->height = truth.height;
    pReady->bBgra = bBgra;
    pReady->pixels.resize(n * 4);
    const size_t w = static_cast<size_t>(truth.width);
    for (int r = 0; r < truth.height; ++r) {
        // Row r from the bottom is row height - 1 - r of the truth and of off's errors.
        const size_t top = static_cast<size_t>(truth.height - 1 - r) * w;
        const unsigned char* src = &truth.rgb[top * 3];
        unsigned char* out = &pReady->pixels[static_cast<size_t>(r) * w * 4];
        for (size_t x = 0; x < w; ++x, src += 3, out += 4) {
            out[0] = bBgra ? src[2] : src[0];
            out[1] = src[1];
            out[2] = bBgra ? src[0] : src[2];
            // Must be 1 rather than any non-zero value, because MeasureRow adds these bytes up to
            // count aliased pixels.
            out[3] = offErrors[top + x] > kAliasedThreshold ? 1 : 0;
        }
    }
    return true;
}

// The pixels must be four bytes each, rows from the bottom without padding, in the channel order
// PrepareTruth was given. The map is optional and comes out as RGBA whichever order that was.
bool MeasureReadBack(const unsigned char* pPixels, const ReadyTruth& truth, ErrorFigures* pFigures,
                     std::vector<unsigned char>* pMapRgba) {
    if (!pPixels || truth.Empty()) return false;
    const size_t w = static_cast<size_t>(truth.width);
    const size_t n = w * static_cast<size_t>(truth.height);
    // Old contents need no clearing, as MeasureRow writes every pixel of the map.
    if (pMapRgba) pMapRgba->resize(n * 4);
    FigureSums sums;
    const HeatTable& heat = Heat();
    for (int r = 0; r < truth.height; ++r) {
        const size_t at = static_cast<size_t>(r) * w * 4;
        MeasureRow(pPixels + at, &truth.pixels[at], truth.width, &sums, heat, pMapRgba ? &(*pMapRgba)[at] : nullptr);
    }
    *pFigures = sums.Finish();
    // After the rows, which would otherwise paint over the legend.
    if (pMapRgba) CopyLegendIntoRgba(pMapRgba, truth.width, truth.height);
    return true;
}

// Both pictures must match the truth in size; otherwise this returns false and leaves the figures
// untouched.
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
    // Tested first because the C library may print infinity as either "inf" or "infinity".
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
// HeatColour needs the levels in ascending order. Starting at 1 keeps black for exact pixels
// alone, so even an error of 1 shows.
const HeatStop kHeatStops[] = {
    {1, 48, 0, 96}, {8, 110, 0, 170}, {16, 200, 0, 100}, {32, 255, 70, 0}, {48, 255, 190, 0}, {64, 255, 255, 255},
};

}  // namespace

// Returns the colour as 0xRRGGBB. Levels from the last stop upwards all get its colour.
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
        // A level that is itself a stop is taken by the pair that ends there, with t = 1, which
        // gives the stop's own colour.
        if (nLevel < a.level || nLevel > b.level) continue;
        // Level 12 lies halfway between stops 8 and 16: red 155, green 0 and blue 135, or
        // 0x9B0087.
        double t = static_cast<double>(nLevel - a.level) / (b.level - a.level);
        auto mix = [t](int x, int y) { return static_cast<unsigned>(std::lround(x + (y - x) * t)); };
        return (mix(a.r, b.r) << 16) | (mix(a.g, b.g) << 8) | mix(a.b, b.b);
    }
    return 0;
}

// Keeps the row order of the errors. A size that does not fit the list gives an empty picture,
// which is how a failed PixelErrors passes through.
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
    // The 3 is the gap between bar and labels that DrawHeatLegend leaves; the two must change
    // together.
    return (kLegendMargin + kLegendBarWidth + 3 + LabelWidth("64+", 1) + kLegendMargin) * nScale;
}

int HeatLegendHeight(int nScale) {
    // The 1 is there because the bar shows level 0 as well as the full scale; the 4 holds the gap
    // of 3 above the bar and one spare row.
    return (kLegendMargin + kLegendTitleHeight + kHeatMapFullScale + 1 + 4 + kLegendMargin) * nScale;
}

// nX and nY are the top left corner, with rows counted downwards. The panel goes first, since
// everything else is drawn over it.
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
        // The plus marks the top label as standing for larger errors too.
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
    // The scale follows from the height alone: a tall map too narrow for scale 2 gets no legend,
    // not a smaller one. CopyLegendIntoRgba uses the same rule, so both kinds of map agree.
    int nScale = pMap->height >= 400 ? 2 : 1;
    if (pMap->width >= HeatLegendWidth(nScale) && pMap->height >= HeatLegendHeight(nScale))
        DrawHeatLegend(pMap, pMap->width - HeatLegendWidth(nScale), 0, nScale);
}

void HeatMapRgbaBottomUp(const std::vector<unsigned char>& errors, int nWidth, int nHeight,
                         std::vector<unsigned char>* pRgba) {
    // Cleared first, so a size that does not fit the list leaves an empty map, not an old one.
    pRgba->clear();
    if (nWidth <= 0 || nHeight <= 0 || errors.size() != static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight))
        return;
    const HeatTable& heat = Heat();
    pRgba->resize(errors.size() * 4);
    for (int y = 0; y < nHeight; ++y) {
        const unsigned char* e = &errors[static_cast<size_t>(y) * static_cast<size_t>(nWidth)];
        // The errors run from the top and the map from the bottom: with height 3, row 0 goes to
        // row 2.
        unsigned char* out = &(*pRgba)[static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) * 4];
        for (int x = 0; x < nWidth; ++x, out += 4) std::memcpy(out, &heat.rgba[e[x]], 4);
    }
    CopyLegendIntoRgba(pRgba, nWidth, nHeight);
}

namespace {

// The legend at a scale, drawn once.
const RgbPicture& Legend(int nScale) {
    auto make = [](int scale) {
        RgbPicture legend = RgbPicture::Filled(HeatLegendWidth(scale), HeatLegendHeight(scale), 0);
        DrawHeatLegend(&legend, 0, 0, scale);
        return legend;
    };
    // Both scales are drawn at the first call and live as long as the program, so the returned
    // reference stays valid.
    static const RgbPicture kSmall = make(1), kLarge = make(2);
    return nScale >= 2 ? kLarge : kSmall;
}

void CopyLegendIntoRgba(std::vector<unsigned char>* pRgba, int nWidth, int nHeight) {
    const int nScale = nHeight >= 400 ? 2 : 1;
    const int lw = HeatLegendWidth(nScale), lh = HeatLegendHeight(nScale);
    if (nWidth < lw || nHeight < lh) return;
    const RgbPicture& legend = Legend(nScale);
    for (int y = 0; y < lh; ++y) {
        const unsigned char* src = &legend.rgb[static_cast<size_t>(y) * static_cast<size_t>(lw) * 3];
        // The legend's top row goes to the buffer's last row, which is the top of the picture, and
        // ends at the right edge.
        unsigned char* out = &(*pRgba)[(static_cast<size_t>(nHeight - 1 - y) * static_cast<size_t>(nWidth) +
                                        static_cast<size_t>(nWidth - lw)) * 4];
        // The fourth byte is left alone, as the heat colours have already set it to 255.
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
