// fuzz_seed_corpus DIR: writes the seed corpora of the fuzz targets, all generated here:
//   DIR/reader/   the 3DS fixtures of the test writer
//   DIR/picture/  small BMP, TGA, PNG and JPEG images, and the demo texture
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

#include "support/writer3ds.h"

using namespace w3ds;

namespace {

// A w x h test pattern with a pure black quarter, RGB, top row first.
std::vector<uint8_t> Pattern(int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool black = x < w / 2 && y < h / 2;
            rgb.push_back(black ? 0 : static_cast<uint8_t>(40 * x));
            rgb.push_back(black ? 0 : static_cast<uint8_t>(50 * y));
            rgb.push_back(black ? 0 : 200);
        }
    return rgb;
}

// A 24-bit bottom-up BMP (rows padded to four bytes).
Bytes Bmp(int w, int h) {
    const std::vector<uint8_t> rgb = Pattern(w, h);
    const int stride = (w * 3 + 3) & ~3;
    Bytes out{'B', 'M'};
    PutU32(out, 54 + stride * h);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, w);
    PutU32(out, h);
    PutU16(out, 1);
    PutU16(out, 24);
    for (int i = 0; i < 6; ++i) PutU32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(y * w + x) * 3];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
        for (int pad = w * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

// An uncompressed 24-bit TGA, top row first.
Bytes Tga(int w, int h) {
    const std::vector<uint8_t> rgb = Pattern(w, h);
    Bytes out{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU16(out, static_cast<uint16_t>(w));
    PutU16(out, static_cast<uint16_t>(h));
    out.push_back(24);
    out.push_back(0x20);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        out.push_back(rgb[i + 2]);
        out.push_back(rgb[i + 1]);
        out.push_back(rgb[i]);
    }
    return out;
}

// An RGB PNG written by libpng into a file.
bool WritePng(const std::string& path, int w, int h) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    std::vector<uint8_t> rgb = Pattern(w, h);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &rgb[y * w * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A baseline RGB JPEG written by libjpeg into a file.
bool WriteJpeg(const std::string& path, int w, int h) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> rgb = Pattern(w, h);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[cinfo.next_scanline * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/reader").c_str(), 0755);
    mkdir((dir + "/picture").c_str(), 0755);
    bool ok = true;
    for (const auto& fixture : SampleFixtures()) ok = WriteFile(dir + "/reader/" + fixture.first, fixture.second) && ok;
    ok = WriteFile(dir + "/picture/odd.bmp", Bmp(5, 3)) && ok;
    ok = WriteFile(dir + "/picture/small.tga", Tga(4, 4)) && ok;
    ok = WritePng(dir + "/picture/small.png", 6, 4) && ok;
    ok = WriteJpeg(dir + "/picture/small.jpg", 16, 8) && ok;
    ok = WriteFile(dir + "/picture/checker.bmp", ReadFile(std::string(VIEWER_SOURCE_DIR) + "/demo/3DS/checker.bmp")) && ok;
    // The same BMP with its rows stored top-down (a negative height), and the JPEG without its
    // end-of-image marker.
    {
        const int w = 5, h = 3, stride = (w * 3 + 3) & ~3;
        const Bytes bottomUp = Bmp(w, h);
        Bytes topDown(bottomUp.begin(), bottomUp.begin() + 54);
        const uint32_t negative = static_cast<uint32_t>(-h);
        for (int k = 0; k < 4; ++k) topDown[22 + k] = static_cast<uint8_t>(negative >> (8 * k));
        for (int row = h - 1; row >= 0; --row)
            topDown.insert(topDown.end(), bottomUp.begin() + 54 + row * stride, bottomUp.begin() + 54 + (row + 1) * stride);
        ok = WriteFile(dir + "/picture/top_down.bmp", topDown) && ok;
        Bytes jpeg = ReadFile(dir + "/picture/small.jpg");
        if (jpeg.size() > 2) jpeg.resize(jpeg.size() - 2);
        ok = !jpeg.empty() && WriteFile(dir + "/picture/no_end_marker.jpg", jpeg) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "fuzz_seed_corpus: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("seed corpus written to %s/reader and %s/picture\n", dir.c_str(), dir.c_str());
    return 0;
}
