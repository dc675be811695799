// make_icon: draws the program's icon, a staircase edge beside its antialiased twin, at every
// size the desktop needs, from the same shapes as res/msaaviewer.svg (a 256-unit square):
//   - a rounded square of slate blue, 16..240 with corners of radius 32;
//   - on the left, a wedge whose slanted edge is a staircase of five 16-unit columns, each as
//     high as the straight edge is at the column's centre (the edge as a renderer without
//     multisampling draws it: every cell is either in or out);
//   - on the right, the same wedge with its straight edge, each pixel covered in proportion.
// Every corner lies on the 16-unit grid, so at sizes that are multiples of 16 the staircase's
// pixels are whole: partial pixels show only on the antialiased edge and the rounded corners.
//
// usage: make_icon OUTPUT_DIR
// writes OUTPUT_DIR/hicolor/<N>x<N>/apps/msaaviewer.png for N = 16, 32, 48, 64, 128, 256 and
// OUTPUT_DIR/app_icon_data.cpp, the window icon (_NET_WM_ICON layout: width, height, then the
// rows of 0xAARRGGBB pixels, for each size up to 128) taken from the very pixels of the PNGs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/png_file.h"

namespace {

struct Point {
    double x, y;
};

const int kSizes[] = {16, 32, 48, 64, 128, 256};
const int kWindowIconMaxSize = 128;  // larger ones make the window property needlessly big
const int kSubsamples = 8;           // per pixel side, for the coverage of each shape

const unsigned kBackground = 0x2B3A55;  // slate blue
const unsigned kWedge = 0xF5A623;       // amber

// The staircase wedge: the cells of the 16-unit grid whose centres lie under the line from
// (32, 224) to (112, 64).
const std::vector<Point> kStaircase = {
    {32, 224}, {32, 208}, {48, 208}, {48, 176}, {64, 176}, {64, 144}, {80, 144},
    {80, 112}, {96, 112}, {96, 80},  {112, 80}, {112, 224},
};
// Its twin, 112 units to the right, with the straight edge.
const std::vector<Point> kTriangle = {{144, 224}, {224, 64}, {224, 224}};

// Even-odd test of a point against a polygon.
bool InPolygon(const std::vector<Point>& poly, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// The rounded square 16..240 with corner radius 32.
bool InRoundedSquare(double x, double y) {
    const double lo = 16, hi = 240, r = 32;
    if (x < lo || x > hi || y < lo || y > hi) return false;
    double cx = x < lo + r ? lo + r : (x > hi - r ? hi - r : x);
    double cy = y < lo + r ? lo + r : (y > hi - r ? hi - r : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// One size of the icon as 8-bit RGBA rows, top to bottom (straight, not premultiplied, alpha).
std::vector<uint8_t> Draw(int size) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    const double unit = 256.0 / size;
    const int samples = kSubsamples * kSubsamples;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int square = 0, wedge = 0;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    double x = (px + (sx + 0.5) / kSubsamples) * unit;
                    double y = (py + (sy + 0.5) / kSubsamples) * unit;
                    if (!InRoundedSquare(x, y)) continue;
                    ++square;
                    if (InPolygon(kStaircase, x, y) || InPolygon(kTriangle, x, y)) ++wedge;
                }
            }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            // The wedges lie inside the square: where they are, the square is whole.
            for (int c = 0; c < 3; ++c) {
                int shift = 16 - 8 * c;
                int bg = (kBackground >> shift) & 0xFF, fg = (kWedge >> shift) & 0xFF;
                out[c] = static_cast<uint8_t>((bg * (samples - wedge) + fg * wedge + samples / 2) / samples);
            }
            out[3] = static_cast<uint8_t>((255 * square + samples / 2) / samples);
            if (square == 0) out[0] = out[1] = out[2] = 0;
        }
    }
    return rgba;
}

// Creates a directory and its parents.
bool MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0) {
                struct stat st;
                if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::vector<uint32_t> windowIcon;
    for (int size : kSizes) {
        std::vector<uint8_t> rgba = Draw(size);
        std::string sub = dir + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::string why = "cannot make the folder";
        if (!MakeDirs(sub) || !WriteRgbaPngFile(sub + "/msaaviewer.png", size, size, rgba, &why)) {
            std::fprintf(stderr, "make_icon: cannot write %s/msaaviewer.png: %s\n", sub.c_str(), why.c_str());
            return 1;
        }
        if (size > kWindowIconMaxSize) continue;
        windowIcon.push_back(static_cast<uint32_t>(size));
        windowIcon.push_back(static_cast<uint32_t>(size));
        for (size_t i = 0; i < rgba.size(); i += 4) {
            windowIcon.push_back(static_cast<uint32_t>(rgba[i + 3]) << 24 | static_cast<uint32_t>(rgba[i]) << 16 |
                                 static_cast<uint32_t>(rgba[i + 1]) << 8 | rgba[i + 2]);
        }
    }

    std::string source = dir + "/app_icon_data.cpp";
    FILE* out = std::fopen(source.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", source.c_str());
        return 1;
    }
    std::fprintf(out, "// Written by tools/make_icon: the window icon, from the pixels of the icon's PNGs.\n");
    std::fprintf(out, "#include \"res/app_icon.h\"\n\nconst uint32_t kAppIconData[] = {\n");
    for (size_t i = 0; i < windowIcon.size(); ++i) {
        std::fprintf(out, "0x%08X,%s", windowIcon[i], (i % 8 == 7) ? "\n" : "");
    }
    std::fprintf(out, "\n};\nconst size_t kAppIconDataCount = %zu;\n", windowIcon.size());
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", source.c_str());
        return 1;
    }
    return 0;
}
