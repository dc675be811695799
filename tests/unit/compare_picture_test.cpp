// msaa-compare's picture work on drawn pictures: hard edges have no partly covered pixels and
// blended ones are counted one each; the slanted edge is found and a vertical one closer to the
// centre is passed over; the sheet holds each frame, its magnified crop and its label.
#include <gtest/gtest.h>

#include <cmath>

#include "compare_picture.h"

namespace {

RgbPicture Blank(int w, int h) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    p.rgb.assign(static_cast<size_t>(w * h * 3), 0);
    return p;
}

void Set(RgbPicture* p, int x, int y, int v) {
    unsigned char* px = &p->rgb[(static_cast<size_t>(y) * p->width + x) * 3];
    px[0] = px[1] = px[2] = static_cast<unsigned char>(v);
}

// A bright shape right of the line x = x0 + y / 3 on black; with blend, the pixel the line
// crosses gets the covered fraction of white, as a resolved multisample pixel does.
RgbPicture SlantedShape(bool blend, int* blended) {
    RgbPicture p = Blank(120, 90);
    *blended = 0;
    for (int y = 0; y < p.height; ++y) {
        double edge = 30.0 + y / 3.0 + 0.5;  // a third of a pixel further each row
        for (int x = 0; x < p.width; ++x) {
            double cover = std::min(1.0, std::max(0.0, x + 1.0 - edge));
            int v = blend ? static_cast<int>(std::lround(cover * 240)) : (x + 0.5 >= edge ? 240 : 0);
            if (blend && cover > 0.2 && cover < 0.8) ++*blended;
            Set(&p, x, y, v);
        }
    }
    return p;
}

TEST(ComparePicture, HardEdgesHaveNoPartialPixelsAndBlendedOnesAreCounted) {
    int unused = 0, blended = 0;
    EXPECT_EQ(CountPartialEdgePixels(SlantedShape(false, &unused)), 0);
    RgbPicture soft = SlantedShape(true, &blended);
    ASSERT_GT(blended, 20);
    int counted = CountPartialEdgePixels(soft);
    EXPECT_GE(counted, blended) << "blended edge pixels were missed";
    EXPECT_LE(counted, blended + soft.height) << "pixels away from the edge were counted";
    // A smooth ramp is no edge.
    RgbPicture ramp = Blank(100, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) Set(&ramp, x, y, x * 2);
    EXPECT_EQ(CountPartialEdgePixels(ramp), 0);
}

TEST(ComparePicture, FindsTheSlantedEdgeNotAVerticalOne) {
    int unused = 0;
    RgbPicture p = SlantedShape(false, &unused);
    // A vertical bright bar near the centre that must not be chosen, and the slanted edge far
    // from it on the left.
    RgbPicture q = Blank(200, 90);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const unsigned char* s = &p.rgb[(static_cast<size_t>(y) * 120 + x) * 3];
            if (x < 60) Set(&q, x, y, s[0]);
        }
    for (int y = 0; y < 90; ++y)
        for (int x = 100; x < 110; ++x) Set(&q, x, y, 200);
    int x = -1, y = -1;
    FindSlantedEdge(q, &x, &y);
    ASSERT_GE(y, 0);
    double edge = 30.0 + y / 3.0 + 0.5;
    EXPECT_LE(std::fabs(x - edge), 1.5) << "(" << x << ", " << y << ") is not on the slanted edge";
    // Nothing slanted: the centre.
    RgbPicture bar = Blank(80, 60);
    for (int yy = 0; yy < 60; ++yy) Set(&bar, 10, yy, 255);
    FindSlantedEdge(bar, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
}

TEST(ComparePicture, SheetHoldsFramesCropsAndLabels) {
    SheetColumn a, b;
    a.frame = Blank(40, 30);
    b.frame = Blank(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) Set(&b.frame, x, y, 250);
    a.label = "0 SAMPLES";
    b.label = "4 SAMPLES\n12 PARTIAL";
    RgbPicture sheet = ComposeSheet({a, b}, 20, 15, 8, 6, 8);
    // Two columns, each at least as wide as the 64-pixel crop; frame, crop and two label lines.
    EXPECT_GE(sheet.width, 2 * 64);
    EXPECT_GE(sheet.height, 30 + 48 + 2 * 21);
    ASSERT_EQ(sheet.rgb.size(), static_cast<size_t>(sheet.width * sheet.height * 3));
    // The second column's frame and crop are bright; the label text is drawn in light grey.
    int bright = 0, label = 0;
    for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
        if (sheet.rgb[i] == 250) ++bright;
        if (sheet.rgb[i] == 0xF0 && sheet.rgb[i + 1] == 0xF0) ++label;
    }
    // (the crop's marker box is drawn over part of the frame)
    EXPECT_GE(bright, 40 * 30 - 40 + 64 * 48);
    EXPECT_GT(label, 50);
    RgbPicture text = Blank(60, 10);
    EXPECT_EQ(DrawLabel(&text, 0, 0, "AB1", 1, 0xFFFFFF), 18);
}

// A driver with many sample counts offers many modes: more columns of full-width frames than a
// PNG file holds side by side go on in a second row, each frame whole.
TEST(ComparePicture, SheetTooWideForOneRowGoesOnInTheNext) {
    const int kColumns = 16, kWidth = 1100, kHeight = 10;
    std::vector<SheetColumn> columns(kColumns);
    for (int i = 0; i < kColumns; ++i) {
        columns[static_cast<size_t>(i)].frame = Blank(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) Set(&columns[static_cast<size_t>(i)].frame, x, y, 100 + 8 * i);
        columns[static_cast<size_t>(i)].heat = RgbPicture::Filled(kWidth, kHeight, 0);
        columns[static_cast<size_t>(i)].label = "X";
    }
    RgbPicture sheet = ComposeSheet(columns, kWidth / 2, kHeight / 2, 64, 48, 8);
    EXPECT_LE(sheet.width, kMaxSheetWidth);
    std::vector<long> found(kColumns, 0);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            unsigned v = sheet.At(x, y);
            int level = static_cast<int>(v & 0xFF);
            if (v == level * 0x010101u && level >= 100 && (level - 100) % 8 == 0 && (level - 100) / 8 < kColumns)
                ++found[static_cast<size_t>((level - 100) / 8)];
        }
    // Each frame (less the crop's marker box) and its magnified crop.
    for (int i = 0; i < kColumns; ++i) EXPECT_GE(found[static_cast<size_t>(i)], kWidth * kHeight - 200 + 64 * 8 * kHeight * 8 / 2) << i;
}

}  // namespace
