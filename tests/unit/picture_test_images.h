// Small image files made in memory for the picture tests: BMP and TGA by hand, PNG through
// libpng, JPEG through libjpeg. Pixels are given as RGB bytes, top row first.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace testimg {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A 24-bit uncompressed BMP; rows are stored bottom-up with 4-byte padding. A negative
// headerHeight overrides the stored height (for oversized-header cases).
inline Bytes MakeBmp(int w, int h, const Bytes& rgb, int64_t headerW = 0, int64_t headerH = 0) {
    const int stride = (w * 3 + 3) & ~3;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + stride * h);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(headerW ? headerW : w));
    Put32(b, static_cast<uint32_t>(headerH ? headerH : h));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, stride * h);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
        for (int pad = w * 3; pad < stride; ++pad) b.push_back(0);
    }
    return b;
}

// A BMP of 1, 8, 24 or 32 bits per pixel (BI_RGB, palettes for 1 and 8 bits), rows stored
// top-down (negative height) or bottom-up. The image may use at most two colours at 1 bit and
// 256 at 8 bits; 32-bit pixels carry a zero fourth byte, as most writers leave it.
inline Bytes MakeBmpBits(int w, int h, const Bytes& rgb, int bpp, bool topDown) {
    std::vector<uint32_t> palette;
    std::vector<int> index(static_cast<size_t>(w) * h, 0);
    if (bpp <= 8) {
        for (size_t i = 0; i < index.size(); ++i) {
            const uint32_t c = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
            size_t k = 0;
            while (k < palette.size() && palette[k] != c) ++k;
            if (k == palette.size()) palette.push_back(c);
            index[i] = static_cast<int>(k);
        }
    }
    const int stride = ((w * bpp + 31) / 32) * 4;
    const uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
    Bytes b{'B', 'M'};
    Put32(b, offset + stride * h);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(w));
    Put32(b, static_cast<uint32_t>(topDown ? -h : h));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bpp));
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(stride * h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<uint32_t>(palette.size()));
    Put32(b, 0);
    for (uint32_t c : palette) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back(c >> 16);
        b.push_back(0);
    }
    for (int r = 0; r < h; ++r) {
        const int y = topDown ? r : h - 1 - r;
        Bytes row(static_cast<size_t>(stride), 0);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const unsigned char* p = &rgb[i * 3];
            switch (bpp) {
            case 1: row[x / 8] |= static_cast<unsigned char>(index[i] << (7 - x % 8)); break;
            case 8: row[x] = static_cast<unsigned char>(index[i]); break;
            case 24: row[x * 3] = p[2]; row[x * 3 + 1] = p[1]; row[x * 3 + 2] = p[0]; break;
            case 32: row[x * 4] = p[2]; row[x * 4 + 1] = p[1]; row[x * 4 + 2] = p[0]; break;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// An uncompressed 24-bit true-colour TGA, stored top-down (origin bit set) or bottom-up.
inline Bytes MakeTga(int w, int h, const Bytes& rgb, bool topOrigin, int headerW = 0, int headerH = 0) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, static_cast<uint32_t>(headerW ? headerW : w));
    Put16(b, static_cast<uint32_t>(headerH ? headerH : h));
    b.push_back(24);
    b.push_back(topOrigin ? 0x20 : 0x00);
    for (int i = 0; i < h; ++i) {
        int y = topOrigin ? i : h - 1 - i;
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
    }
    return b;
}

struct PngSink {
    Bytes* out;
};

inline void PngWriteFn(png_structp png, png_bytep data, png_size_t n) {
    PngSink* s = static_cast<PngSink*>(png_get_io_ptr(png));
    s->out->insert(s->out->end(), data, data + n);
}
inline void PngFlushFn(png_structp) {}

// A PNG of the given colour type and bit depth; `rows` holds the raw samples, top row first,
// (bit depth * channels * w + 7) / 8 bytes a row. palette/trns are used for palette images.
inline Bytes MakePng(int w, int h, int colorType, int bitDepth, const Bytes& rows,
                     const std::vector<png_color>& palette = {}, const Bytes& trns = {},
                     bool interlaced = false) {
    Bytes out;
    PngSink sink{&out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &sink, PngWriteFn, PngFlushFn);
    png_set_IHDR(png, info, w, h, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    const size_t stride = rows.size() / h;
    std::vector<png_bytep> ptrs(h);
    for (int y = 0; y < h; ++y) ptrs[y] = const_cast<png_bytep>(&rows[y * stride]);
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An 8-bit RGB PNG.
inline Bytes MakePngRgb(int w, int h, const Bytes& rgb) {
    return MakePng(w, h, PNG_COLOR_TYPE_RGB, 8, rgb);
}

// A JPEG of w x h pixels of `components` samples each in the given colour space; setup runs
// after libjpeg's defaults are set and before compression starts.
template <typename Setup>
Bytes CompressJpeg(int w, int h, const Bytes& samples, int components, J_COLOR_SPACE space, Setup setup) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[static_cast<size_t>(c.next_scanline) * w * components]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + memSize);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

// A baseline JPEG at quality 100 without chroma subsampling (colours survive closely).
inline Bytes MakeJpeg(int w, int h, const Bytes& rgb, bool progressive = false) {
    return CompressJpeg(w, h, rgb, 3, JCS_RGB, [progressive](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, 100, TRUE);
        for (int i = 0; i < c.num_components; ++i) {
            c.comp_info[i].h_samp_factor = 1;
            c.comp_info[i].v_samp_factor = 1;
        }
        if (progressive) jpeg_simple_progression(&c);
    });
}

// A w x h RGB image whose pixel (x, y) is given by f(x, y, rgb[3]).
template <typename F>
Bytes Pattern(int w, int h, F f) {
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f(x, y, &rgb[(static_cast<size_t>(y) * w + x) * 3]);
    return rgb;
}

// Four colour blocks (red, green / blue, white) over a w x h image: tells row order and mirroring.
inline Bytes Quadrants(int w, int h) {
    return Pattern(w, h, [w, h](int x, int y, unsigned char* p) {
        bool right = x >= w / 2, bottom = y >= h / 2;
        p[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
        p[1] = (!bottom && right) || (bottom && right) ? 255 : 0;
        p[2] = bottom ? 255 : 0;
    });
}

// Writes bytes to a file.
inline bool WriteFile(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    size_t n = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return n == data.size();
}

}  // namespace testimg
