// The error measure against the truth: the per-pixel error, the three figures on hand-counted
// lists, their printed form, the heat map's colours and legend, and the exact triangle coverage
// and pass sums that the truth is checked with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "measure/CoveredArea.h"
#include "measure/ErrorMeasure.h"
#include "measure/Truth.h"

namespace {

RgbPicture OnePixel(int r, int g, int b) {
    RgbPicture p = RgbPicture::Filled(1, 1, 0);
    p.rgb = {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b)};
    return p;
}

TEST(ErrorMeasure, PixelErrorIsTheLargestChannelDifference) {
    struct Case {
        int a[3], b[3], expected;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}, 0},  {{10, 20, 30}, {13, 10, 30}, 10}, {{0, 0, 0}, {0, 0, 255}, 255},
        {{200, 0, 0}, {0, 0, 0}, 200},    {{5, 90, 7}, {9, 88, 1}, 6},       {{255, 255, 255}, {254, 253, 252}, 3},
    };
    for (const Case& c : cases) {
        RgbPicture a = OnePixel(c.a[0], c.a[1], c.a[2]), b = OnePixel(c.b[0], c.b[1], c.b[2]);
        std::vector<unsigned char> e = PixelErrors(a, b);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0], c.expected) << c.a[0] << "," << c.a[1] << "," << c.a[2];
        EXPECT_EQ(PixelErrors(b, a), e) << "the error is symmetric";
    }
    EXPECT_TRUE(PixelErrors(RgbPicture::Filled(2, 1, 0), RgbPicture::Filled(1, 2, 0)).empty());
    EXPECT_TRUE(PixelErrors(RgbPicture(), RgbPicture()).empty());
}

TEST(ErrorMeasure, FiguresOnHandCountedLists) {
    // 200 pixels: the first 100 aliased (off error 3, just over the threshold) with errors 0..99,
    // the other 100 not aliased (off error 2) with error 10 each.
    std::vector<unsigned char> errors, off;
    for (int i = 0; i < 100; ++i) {
        errors.push_back(static_cast<unsigned char>(i));
        off.push_back(3);
    }
    for (int i = 0; i < 100; ++i) {
        errors.push_back(10);
        off.push_back(2);
    }
    ErrorFigures f = FiguresFromErrors(errors, off);
    EXPECT_EQ(f.nAliasedPixels, 100);
    EXPECT_DOUBLE_EQ(f.dMeanAliased, 49.5);
    EXPECT_EQ(f.nP99Aliased, 98) << "nearest rank 99 of 100";
    EXPECT_EQ(f.nMaxError, 99);
    double squares = 0;
    for (unsigned char e : errors) squares += e * e;
    EXPECT_NEAR(f.dPsnr, 10 * std::log10(255.0 * 255.0 / (squares / 200)), 1e-12);

    struct Case {
        std::vector<unsigned char> errors, off;
        long aliased;
        double mean;
        int p99;
        double psnr;
    } cases[] = {
        // Equal to the truth: nothing wrong, PSNR infinite.
        {{0, 0, 0, 0}, {9, 9, 0, 0}, 2, 0.0, 0, std::numeric_limits<double>::infinity()},
        // No aliased pixel: mean and percentile 0, the PSNR still counts every pixel.
        {{0, 0, 0, 255}, {0, 1, 2, 2}, 0, 0.0, 0, 10 * std::log10(4.0)},
        // One large error among 150 aliased pixels: rank 149 is still 0, so p99 0, the mean not.
        {std::vector<unsigned char>(149, 0), std::vector<unsigned char>(149, 50), 149, 0.0, 0, 0},
        // Mismatched lists measure nothing.
        {{1, 2}, {3}, 0, 0.0, 0, std::numeric_limits<double>::infinity()},
    };
    cases[2].errors.push_back(150);
    cases[2].off.push_back(50);
    cases[2].aliased = 150;
    cases[2].mean = 1.0;
    cases[2].psnr = 10 * std::log10(255.0 * 255.0 / (150.0 * 150.0 / 150));
    for (const Case& c : cases) {
        ErrorFigures g = FiguresFromErrors(c.errors, c.off);
        EXPECT_EQ(g.nAliasedPixels, c.aliased);
        EXPECT_DOUBLE_EQ(g.dMeanAliased, c.mean);
        EXPECT_EQ(g.nP99Aliased, c.p99);
        if (std::isinf(c.psnr)) EXPECT_TRUE(std::isinf(g.dPsnr)) << g.dPsnr;
        else EXPECT_NEAR(g.dPsnr, c.psnr, 1e-12);
    }
}

TEST(ErrorMeasure, MeasureAgainstTruthTakesTheAliasedPixelsFromOff) {
    // Four pixels: off is wrong at the first two, the mode at the first and the third.
    RgbPicture truth = RgbPicture::Filled(4, 1, 0x808080);
    RgbPicture off = truth, mode = truth;
    off.Put(0, 0, 0xFFFFFF);
    off.Put(1, 0, 0x000000);
    mode.Put(0, 0, 0x8A8080);  // 10 levels of red
    mode.Put(2, 0, 0x808084);  // 4 levels of blue, where off is right: not in the mean
    ErrorFigures f;
    ASSERT_TRUE(MeasureAgainstTruth(mode, off, truth, &f));
    EXPECT_EQ(f.nAliasedPixels, 2);
    EXPECT_DOUBLE_EQ(f.dMeanAliased, 5.0);
    EXPECT_EQ(f.nP99Aliased, 10);
    EXPECT_NEAR(f.dPsnr, 10 * std::log10(255.0 * 255.0 / ((100.0 + 16.0) / 4)), 1e-12);
    ASSERT_TRUE(MeasureAgainstTruth(truth, off, truth, &f));
    EXPECT_TRUE(std::isinf(f.dPsnr));
    EXPECT_FALSE(MeasureAgainstTruth(mode, RgbPicture::Filled(3, 1, 0), truth, &f));
}

TEST(ErrorMeasure, FiguresArePrintedOneWay) {
    struct Case {
        double mean;
        int p99;
        double psnr;
        const char* text;
    } cases[] = {
        {3.254, 17, 31.396, "err 3.25, p99 17, PSNR 31.40 dB"},
        {0.0, 0, std::numeric_limits<double>::infinity(), "err 0.00, p99 0, PSNR inf dB"},
        {12.5, 64, 8.0, "err 12.50, p99 64, PSNR 8.00 dB"},
    };
    for (const Case& c : cases) {
        ErrorFigures f;
        f.dMeanAliased = c.mean;
        f.nP99Aliased = c.p99;
        f.dPsnr = c.psnr;
        EXPECT_EQ(DescribeFigures(f), c.text);
    }
}

TEST(HeatMap, BlackOnlyForZeroBrighterUpTheScaleWhiteAtTheTop) {
    EXPECT_EQ(HeatColour(0), 0u);
    auto brightness = [](unsigned c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255); };
    unsigned previous = 0;
    for (int level = 1; level <= kHeatMapFullScale; ++level) {
        unsigned b = brightness(HeatColour(level));
        EXPECT_GT(b, 60u) << "level " << level << " must stand out from black";
        EXPECT_GE(b, previous) << "level " << level;
        previous = b;
    }
    EXPECT_EQ(HeatColour(kHeatMapFullScale), 0xFFFFFFu);
    EXPECT_EQ(HeatColour(255), 0xFFFFFFu);
    EXPECT_NE(HeatColour(1), HeatColour(16));
    EXPECT_NE(HeatColour(16), HeatColour(32));
}

TEST(HeatMap, MapIsBlackWhereThePictureEqualsTheTruthAndTheLegendIsBesideIt) {
    const int w = 320, h = 240;
    RgbPicture truth = RgbPicture::Filled(w, h, 0x336699), picture = truth;
    // A band of errors along the bottom rows, away from the legend in the top right corner.
    for (int x = 0; x < w; ++x) picture.Put(x, h - 1 - (x % 5), 0x336699 + (x % 60 + 1));
    RgbPicture map = ErrorMapWithLegend(picture, truth);
    ASSERT_EQ(map.width, w);
    ASSERT_EQ(map.height, h);
    const int lw = HeatLegendWidth(1), lh = HeatLegendHeight(1);
    const std::vector<unsigned char> errors = PixelErrors(picture, truth);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inLegend = x >= w - lw && y < lh;
            if (inLegend) continue;
            int e = errors[static_cast<size_t>(y) * w + x];
            ASSERT_EQ(map.At(x, y), HeatColour(e)) << x << "," << y;
            if (e == 0) {
                ASSERT_EQ(map.At(x, y), 0u);
            }
        }
    // The legend's bar: black at level 0 (its bottom), white at the top; its labels in light text.
    RgbPicture legend = RgbPicture::Filled(lw, lh, 0x123456);
    DrawHeatLegend(&legend, 0, 0, 1);
    std::set<unsigned> colours;
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) colours.insert(legend.At(x, y));
    EXPECT_EQ(colours.count(0x123456), 0u) << "the legend fills its own box";
    EXPECT_TRUE(colours.count(0x000000)) << "0 is black";
    EXPECT_TRUE(colours.count(0xFFFFFF)) << "the top is white";
    EXPECT_TRUE(colours.count(HeatColour(32)));
    EXPECT_TRUE(colours.count(0xF0F0F0)) << "the scale is written beside it";
    // The map as GL takes it, RGBA rows from the bottom, is the same picture.
    std::vector<unsigned char> rgba;
    HeatMapRgbaBottomUp(errors, w, h, &rgba);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(w) * h * 4);
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            differing += ((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]) != map.At(x, y) || p[3] != 255;
        }
    EXPECT_EQ(differing, 0);
    // Measured in one pass from the picture as GL reads it: the same figures and the same map.
    std::vector<unsigned char> pictureRgba(static_cast<size_t>(w) * h * 4), offErrors(errors.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned c = picture.At(x, y);
            unsigned char* p = &pictureRgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(c >> 16);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c);
            offErrors[static_cast<size_t>(y) * w + x] = static_cast<unsigned char>((x * 7 + y * 3) % 6);
        }
    ErrorFigures once, twice = FiguresFromErrors(errors, offErrors);
    std::vector<unsigned char> onceMap;
    ReadyTruth ready;
    ASSERT_TRUE(PrepareTruth(truth, offErrors, false, &ready));
    ASSERT_TRUE(MeasureReadBack(pictureRgba.data(), ready, &once, &onceMap));
    EXPECT_EQ(onceMap, rgba);
    EXPECT_EQ(once.nAliasedPixels, twice.nAliasedPixels);
    EXPECT_GT(once.nAliasedPixels, 0);
    EXPECT_EQ(once.dMeanAliased, twice.dMeanAliased);
    EXPECT_EQ(once.nP99Aliased, twice.nP99Aliased);
    EXPECT_EQ(once.dPsnr, twice.dPsnr);
    EXPECT_EQ(once.nMaxError, twice.nMaxError);
    EXPECT_FALSE(PrepareTruth(truth, std::vector<unsigned char>(3), false, &ready));
    EXPECT_TRUE(ready.Empty());
    EXPECT_FALSE(MeasureReadBack(pictureRgba.data(), ready, &once, nullptr));
    // Mismatched sizes give no map.
    EXPECT_TRUE(ErrorMapWithLegend(RgbPicture::Filled(4, 4, 0), truth).Empty());
    HeatMapRgbaBottomUp(errors, w + 1, h, &rgba);
    EXPECT_TRUE(rgba.empty());
}

// The viewer measures every frame from the bytes GL reads back, in either byte order, against
// a truth laid out once: on pictures that hold every error level, odd widths and random aliased
// pixels, its figures and map are those of the measure msaa-compare takes from the pictures.
TEST(ErrorMeasure, ReadBackMeasureIsThePictureMeasureInEitherByteOrder) {
    struct Case {
        int w, h;
        unsigned seed;
        int aliasedOneIn;  // a pixel is aliased with probability 1 / aliasedOneIn (0: none)
        int spread;        // the channel differences range over -spread..spread
    } cases[] = {
        {1, 1, 1, 2, 255}, {15, 3, 2, 2, 255}, {16, 2, 3, 3, 40},  {17, 5, 4, 1, 255},
        {61, 9, 5, 4, 6},  {320, 7, 6, 0, 255}, {33, 400, 7, 2, 80}, {256, 256, 8, 3, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        unsigned state = c.seed * 2654435761u;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        RgbPicture truth = RgbPicture::Filled(c.w, c.h, 0), picture = truth, off = truth;
        for (size_t i = 0; i < truth.rgb.size(); ++i) {
            const int t = static_cast<int>(next() % 256);
            const int d = static_cast<int>(next() % (2 * c.spread + 1)) - c.spread;
            truth.rgb[i] = static_cast<unsigned char>(t);
            picture.rgb[i] = static_cast<unsigned char>(std::max(0, std::min(255, t + d)));
        }
        // Every level once at least, in the first pixels, where the picture is large enough.
        for (int level = 0; level < 256 && level < c.w * c.h; ++level) {
            truth.rgb[level * 3 + level % 3] = 0;
            picture.rgb[level * 3 + level % 3] = static_cast<unsigned char>(level);
            for (int k = 0; k < 3; ++k)
                if (k != level % 3) picture.rgb[level * 3 + k] = truth.rgb[level * 3 + k];
        }
        // Off is 3 levels out (aliased) or exact.
        for (size_t p = 0; p < truth.rgb.size() / 3; ++p) {
            off.rgb[p * 3] = truth.rgb[p * 3];
            off.rgb[p * 3 + 1] = truth.rgb[p * 3 + 1];
            off.rgb[p * 3 + 2] = truth.rgb[p * 3 + 2];
            if (c.aliasedOneIn > 0 && next() % c.aliasedOneIn == 0)
                off.rgb[p * 3 + 1] = static_cast<unsigned char>(truth.rgb[p * 3 + 1] ^ 3);
        }
        ErrorFigures expected;
        ASSERT_TRUE(MeasureAgainstTruth(picture, off, truth, &expected));
        std::vector<unsigned char> expectedMap;
        HeatMapRgbaBottomUp(PixelErrors(picture, truth), c.w, c.h, &expectedMap);
        const std::vector<unsigned char> offErrors = PixelErrors(off, truth);
        for (bool bgra : {false, true}) {
            SCOPED_TRACE(bgra ? "BGRA" : "RGBA");
            // The picture as GL reads it: rows from the bottom, alpha bytes that must not count.
            std::vector<unsigned char> read(static_cast<size_t>(c.w) * c.h * 4);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const unsigned char* src = &picture.rgb[(static_cast<size_t>(y) * c.w + x) * 3];
                    unsigned char* p = &read[(static_cast<size_t>(c.h - 1 - y) * c.w + x) * 4];
                    p[0] = bgra ? src[2] : src[0];
                    p[1] = src[1];
                    p[2] = bgra ? src[0] : src[2];
                    p[3] = static_cast<unsigned char>(next());
                }
            ReadyTruth ready;
            ASSERT_TRUE(PrepareTruth(truth, offErrors, bgra, &ready));
            ErrorFigures got;
            std::vector<unsigned char> map;
            ASSERT_TRUE(MeasureReadBack(read.data(), ready, &got, &map));
            EXPECT_EQ(got.nAliasedPixels, expected.nAliasedPixels);
            EXPECT_EQ(got.dMeanAliased, expected.dMeanAliased);
            EXPECT_EQ(got.nP99Aliased, expected.nP99Aliased);
            EXPECT_EQ(got.dPsnr, expected.dPsnr);
            EXPECT_EQ(got.nMaxError, expected.nMaxError);
            EXPECT_TRUE(map == expectedMap) << "the read-back map is not the pictures' map";
            ErrorFigures figuresOnly;
            ASSERT_TRUE(MeasureReadBack(read.data(), ready, &figuresOnly, nullptr));
            EXPECT_EQ(figuresOnly.dMeanAliased, expected.dMeanAliased);
        }
        if (c.w * c.h >= 256) {
            EXPECT_EQ(expected.nMaxError, 255) << "the case holds every level";
        }
    }
}

TEST(CoveredArea, ExactAreasOfKnownCuts) {
    struct Case {
        AreaPoint t[3];
        int i, j;
        double expected;
    } cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}}, 0, 0, 0.5},           // the lower right half of pixel (0, 0)
        {{{1, 1}, {0, 0}, {1, 0}}, 0, 0, 0.5},           // the other winding
        {{{-10, -10}, {30, -10}, {-10, 30}}, 3, 4, 1.0},  // far inside
        {{{-10, -10}, {12, -10}, {-10, 12}}, 1, 0, 0.5},  // cut through the diagonal x + y = 2
        {{{0, 0}, {4, 0}, {0, 2}}, 1, 1, 0.25},          // under the line y = 2 - x / 2, x and y in [1, 2]
        {{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}}, 0, 0, 0.125},  // wholly inside one pixel
        {{{-5, 0}, {-1, 0}, {-1, 4}}, 0, 0, 0.0},        // left of the picture
    };
    for (const Case& c : cases) {
        std::vector<double> cover = TriangleCoverage(c.t, 8, 8);
        ASSERT_EQ(cover.size(), 64u);
        EXPECT_NEAR(cover[static_cast<size_t>(c.j * 8 + c.i)], c.expected, 1e-12)
            << "(" << c.t[0].x << "," << c.t[0].y << ") pixel " << c.i << "," << c.j;
    }
    // The pixels of a slanted triangle inside the picture add up to its area.
    AreaPoint t[3] = {{3.3, 2.7}, {40.1, 11.9}, {17.6, 35.2}};
    std::vector<double> cover = TriangleCoverage(t, 48, 40);
    double sum = 0;
    for (double a : cover) {
        ASSERT_GE(a, 0.0);
        ASSERT_LE(a, 1.0);
        sum += a;
    }
    double area = std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2;
    EXPECT_NEAR(sum, area, 1e-9);
    EXPECT_TRUE(TriangleCoverage(t, 0, 5).empty());
}

TEST(TruthPasses, SixtyFourShiftsOnTheOrderedGridAndExactRoundedSums) {
    std::set<std::pair<double, double>> positions;
    for (int pass = 0; pass < kTruthPasses; ++pass) {
        double x = 0, y = 0, dx = 0, dy = 0;
        TruthSamplePosition(pass, &x, &y);
        TruthPassShift(pass, &dx, &dy);
        EXPECT_DOUBLE_EQ(dx, 0.5 - x);
        EXPECT_DOUBLE_EQ(dy, 0.5 - y);
        // On the grid: (k + 0.5) / 8.
        EXPECT_DOUBLE_EQ(x * 8 - 0.5, std::floor(x * 8));
        EXPECT_DOUBLE_EQ(y * 8 - 0.5, std::floor(y * 8));
        positions.insert({x, y});
    }
    EXPECT_EQ(positions.size(), 64u);

    // Two pixels side by side, one row; passes bottom-up RGBA. The sums round to the nearest.
    CTruthAccumulator sum;
    sum.Begin(2, 1);
    EXPECT_TRUE(sum.Average().Empty());
    for (int pass = 0; pass < 64; ++pass) {
        unsigned char v = pass < 32 ? 255 : 0;  // half covered: 127.5 rounds to 128
        unsigned char w = pass < 3 ? 10 : 0;    // 30 / 64 = 0.47 rounds to 0
        unsigned char u = pass < 4 ? 10 : 0;    // 40 / 64 = 0.625 rounds to 1
        const unsigned char rgba[8] = {v, w, u, 77, 200, 200, 200, 0};
        sum.AddRgbaBottomUp(rgba);
    }
    RgbPicture avg = sum.Average();
    ASSERT_EQ(avg.width, 2);
    EXPECT_EQ(avg.At(0, 0), (128u << 16) | (0u << 8) | 1u);
    EXPECT_EQ(avg.At(1, 0), 0xC8C8C8u);
    // Rows come out top to bottom.
    sum.Begin(1, 2);
    const unsigned char rows[8] = {1, 2, 3, 0, 9, 8, 7, 0};
    sum.AddRgbaBottomUp(rows);
    avg = sum.Average();
    EXPECT_EQ(avg.At(0, 0), 0x090807u) << "the top row is the last read";
    EXPECT_EQ(avg.At(0, 1), 0x010203u);
}

}  // namespace
