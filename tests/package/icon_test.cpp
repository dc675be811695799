// The icon as the desktop shows it: every hicolor size drawn, the staircase edge beside its
// antialiased twin, the window icon made of the same pixels, and malformed window icons refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "package_common.h"
#include "platform/afxwin.h"
#include "res/app_icon.h"

namespace {

const uint8_t kBackground[3] = {0x2B, 0x3A, 0x55};
const uint8_t kWedge[3] = {0xF5, 0xA6, 0x23};

struct Picture {
    int size = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * size + x) * 4]; }
};

Picture Load(int size) {
    Picture p;
    int w = 0, h = 0;
    EXPECT_TRUE(package::LoadPngRgba(package::IconPath(VIEWER_ICON_DIR "/hicolor", size), &w, &h, &p.rgba))
        << size;
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
    p.size = (w == size && h == size) ? size : 0;
    return p;
}

bool Is(const uint8_t* px, const uint8_t* rgb) {
    return px[3] == 255 && px[0] == rgb[0] && px[1] == rgb[1] && px[2] == rgb[2];
}

// How much of a pixel the wedge covers, from its colour (0 background, 1 wedge).
double WedgeShare(const uint8_t* px) {
    return static_cast<double>(px[0] - kBackground[0]) / (kWedge[0] - kBackground[0]);
}

// Wedge coverage of a panel (icon units, a 256-unit square) and its partly covered pixels.
struct Panel {
    double area = 0;   // in icon units squared
    int partial = 0;   // pixels neither background nor wedge
    int opaque = 0;    // pixels of full alpha
    int pixels = 0;
};

Panel Measure(const Picture& p, int x0, int x1, int y0, int y1) {
    Panel panel;
    double unit = 256.0 / p.size;
    for (int y = y0 * p.size / 256; y < y1 * p.size / 256; ++y) {
        for (int x = x0 * p.size / 256; x < x1 * p.size / 256; ++x) {
            const uint8_t* px = p.At(x, y);
            ++panel.pixels;
            if (px[3] == 255) ++panel.opaque;
            if (!Is(px, kBackground) && !Is(px, kWedge)) ++panel.partial;
            panel.area += WedgeShare(px) * unit * unit;
        }
    }
    return panel;
}

TEST(Icon, EveryThemeSizeShowsTheStaircaseBesideItsAntialiasedTwin) {
    for (int size : package::kIconSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        Picture p = Load(size);
        ASSERT_EQ(p.size, size);
        // A rounded square: clear corners, opaque inside.
        EXPECT_EQ(p.At(0, 0)[3], 0);
        EXPECT_EQ(p.At(size - 1, size - 1)[3], 0);
        EXPECT_TRUE(Is(p.At(size / 2, size / 8 + 1), kBackground));

        // The staircase (left, 32..112 across, 64..224 down): whole pixels only, as a renderer
        // without multisampling draws the edge.
        Panel stairs = Measure(p, 32, 112, 64, 224);
        EXPECT_EQ(stairs.partial, 0);
        EXPECT_EQ(stairs.opaque, stairs.pixels);
        // Its twin (right, 144..224): partly covered pixels along the edge, at least one on every
        // second row the edge crosses.
        Panel smooth = Measure(p, 144, 224, 64, 224);
        EXPECT_GE(smooth.partial, size * 160 / 256 / 2);
        EXPECT_EQ(smooth.opaque, smooth.pixels);
        // Twins: both wedges cover the same area (6400 square units), within a pixel's rounding.
        EXPECT_NEAR(stairs.area, 6400, 0.02 * 6400);
        EXPECT_NEAR(smooth.area, 6400, 0.02 * 6400);
    }
}

TEST(Icon, WindowIconIsThePixelsOfThePngs) {
    std::string error;
    std::vector<long> fromPngs = package::WindowIconFromPngs(VIEWER_ICON_DIR "/hicolor", &error);
    ASSERT_FALSE(fromPngs.empty()) << error;
    ASSERT_EQ(kAppIconDataCount, fromPngs.size());
    size_t differing = 0;
    for (size_t i = 0; i < fromPngs.size(); ++i) {
        if (static_cast<long>(kAppIconData[i]) != fromPngs[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(RegisterAppIcon(kAppIconData, kAppIconDataCount));
}

TEST(Icon, MalformedWindowIconsAreRefused) {
    std::vector<uint32_t> twoByTwo = {2, 2, 1, 2, 3, 4};
    std::vector<uint32_t> twoSizes = {1, 1, 0xFF000000u, 2, 1, 5, 6};
    struct Case {
        const char* name;
        std::vector<uint32_t> data;
        bool accepted;
    };
    const Case cases[] = {
        {"one size", twoByTwo, true},
        {"two sizes", twoSizes, true},
        {"empty", {}, false},
        {"a width alone", {2}, false},
        {"zero width", {0, 2}, false},
        {"zero height", {2, 0}, false},
        {"pixels missing", {2, 2, 1, 2, 3}, false},
        {"a second size cut short", {1, 1, 7, 2, 2, 1}, false},
        {"a trailing item", {1, 1, 7, 9}, false},
        {"too wide", {100000, 1, 0}, false},
        {"a product that wraps", {0x10000u, 0x10000u, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegisterAppIcon(c.data.empty() ? nullptr : c.data.data(), c.data.size()) != FALSE, c.accepted)
            << c.name;
    }
}

}  // namespace
