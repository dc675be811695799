// The picture loader: image decoding (libjpeg-turbo, libpng, palette BMPs here, stb_image for
// the other BMPs and TGA only), IPicture with its stretching Render, OleLoadPicturePath,
// MultiByteToWideChar and MulDiv.
#include "picture.h"

#include "text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "files.h"
#include "platform_internal.h"

// stb_image, built here once with only the BMP and TGA decoders (its JPEG and GIF decoders are
// never used). Its symbols stay private to this file.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS kMaxPictureSide
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#pragma GCC diagnostic pop

// {7BF80980-BF32-101A-8BBB-00AA00300CAB}, the documented identifier of IPicture.
const IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// Compares two interface identifiers field by field.
bool operator==(const IID& a, const IID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace {

// True when a header's dimensions are acceptable: positive, each side capped, the area capped.
bool DimensionsAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
           w * h <= kMaxPicturePixels;
}

// True when a header's dimensions are positive but beyond the caps.
bool DimensionsTooLarge(int64_t w, int64_t h) { return w > 0 && h > 0 && !DimensionsAllowed(w, h); }

// ---- JPEG ----

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    // The entropy-coded data ran out before the picture was complete.
    bool prematureEnd;
    // The file ended without its end-of-image marker.
    bool sawEnd;
};

// Leaves the decoder by longjmp instead of ending the process.
void JpegErrorExit(j_common_ptr cinfo) {
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    longjmp(err->jump, 1);
}

// Notes a premature end of the picture's data (libjpeg only warns about it) and keeps every
// message quiet. NOTE: at the end of the file the memory source warns JWRN_JPEG_EOF and supplies
// an end-of-image marker; that alone only means the marker was missing. The data was short only
// when the decoder then needed bits it did not have (JWRN_HIT_MARKER) or met the supplied marker
// while a scan was still expected (JWRN_JPEG_EOF during the header reads is an error anyway).
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) err->prematureEnd = true;
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->sawEnd = true;
}

// True when every coefficient of every component of a progressive file has had its last bit.
bool ProgressionComplete(j_decompress_ptr cinfo) {
    if (!cinfo->coef_bits) return false;
    for (int c = 0; c < cinfo->num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo->coef_bits[c][k] != 0) return false;
    return true;
}

// Messages are never printed.
void JpegOutputMessage(j_common_ptr) {}

// Bounds the work a progressive file can ask for: a file with very many scans is refused.
void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > 256) longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Decodes a JPEG file into RGBA. Only plain data lives in this frame, since the error manager
// leaves it by longjmp; each scanline is read into its place in the output and widened in place.
bool DecodeJpeg(const unsigned char* data, size_t size, int* w, int* h,
                std::vector<unsigned char>* rgba, bool* tooLarge) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&progress, 0, sizeof progress);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegEmitMessage;
    err.pub.output_message = JpegOutputMessage;
    err.prematureEnd = false;
    err.sawEnd = false;
    progress.progress_monitor = JpegProgress;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress;
    cinfo.mem->max_memory_to_use = 256L * 1024L * 1024L;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        !DimensionsAllowed(cinfo.image_width, cinfo.image_height)) {
        *tooLarge = DimensionsTooLarge(cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // NOTE: arithmetic-coded data that runs out, or meets a marker, is decoded on as zeros
    // without a warning, and a flat picture takes a few bytes: a file of a hundred bytes would
    // be decoded into a picture of the largest size. Such files (which browsers do not decode
    // either) are refused.
    if (cinfo.arith_code) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // NOTE: a file of several scans (progressive, or one scan per component) is decoded into a
    // coefficient buffer of the whole picture, which libjpeg zeroes as the scans reach its rows,
    // and jpeg_start_decompress reads every scan before it returns: a file of a few hundred bytes
    // naming a large picture took a hundred megabytes before its missing data showed. Such files
    // are read in buffered-image mode, one row of blocks at a time, stopping as soon as the data
    // runs out; the picture is then made from the last scan, as the one-pass decoding does.
    const bool multiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    cinfo.buffered_image = multiScan ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    if (multiScan) {
        // The components the scans have covered (the first scan's header is already read).
        unsigned scanned = 0;
        auto noteScan = [&cinfo, &scanned] {
            for (int i = 0; i < cinfo.comps_in_scan; ++i) scanned |= 1u << cinfo.cur_comp_info[i]->component_index;
        };
        noteScan();
        while (!jpeg_input_complete(&cinfo) && !err.prematureEnd) {
            const int got = jpeg_consume_input(&cinfo);
            if (got == JPEG_SUSPENDED) break;
            if (got == JPEG_REACHED_SOS) noteScan();
        }
        const bool allScanned = scanned == (1u << cinfo.num_components) - 1;
        // NOTE: a file cut between two scans reads as a whole file that lacks its end marker,
        // and would give a blurred picture or one missing a component: without its own end
        // marker, the file must have covered every component, and a progressive one must have
        // brought every coefficient to its last bit.
        if (!jpeg_input_complete(&cinfo) || err.prematureEnd ||
            (err.sawEnd && (!allScanned || (cinfo.progressive_mode && !ProgressionComplete(&cinfo))))) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
    }
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const int comps = cinfo.output_components;
    if (!DimensionsAllowed(width, height) || comps != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // NOTE: Adobe's CMYK JPEGs store inverted values, so c*k/255 is already red.
    const bool inverted = cinfo.saw_Adobe_marker;
    // The output grows row by row, so a short file claiming a large picture stops early without
    // having allocated it; data that runs out (libjpeg only warns) stops the decoding at once.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    rgba->clear();
    while (cinfo.output_scanline < cinfo.output_height && !err.prematureEnd) {
        const size_t y = cinfo.output_scanline;
        // Growth doubles the capacity, but never past the whole picture.
        if ((y + 1) * rowBytes > rgba->capacity())
            rgba->reserve(std::min(rowBytes * cinfo.output_height, std::max((y + 1) * rowBytes, rgba->capacity() * 2)));
        rgba->resize((y + 1) * rowBytes);
        unsigned char* out = rgba->data() + y * rowBytes;
        JSAMPROW rows[1] = {out};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
        if (cmyk) {
            for (int x = 0; x < width; ++x) {
                unsigned char* p = out + static_cast<size_t>(x) * 4;
                int k = inverted ? p[3] : 255 - p[3];
                for (int c = 0; c < 3; ++c) {
                    int v = inverted ? p[c] : 255 - p[c];
                    p[c] = static_cast<unsigned char>((v * k + 127) / 255);
                }
                p[3] = 255;
            }
        } else {
            // Widen RGB to RGBA from the end backwards, so no source byte is overwritten early.
            for (int x = width - 1; x >= 0; --x) {
                const unsigned char r = out[x * 3], g = out[x * 3 + 1], b = out[x * 3 + 2];
                out[x * 4] = r;
                out[x * 4 + 1] = g;
                out[x * 4 + 2] = b;
                out[x * 4 + 3] = 255;
            }
        }
    }
    // Data that ran out before the last scanline fails; a missing end marker alone does not.
    const bool whole = cinfo.output_scanline == cinfo.output_height && !err.prematureEnd;
    if (whole) {
        if (multiScan) jpeg_finish_output(&cinfo);
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    if (!whole) {
        rgba->clear();
        return false;
    }
    *w = width;
    *h = height;
    return true;
}

// ---- PNG ----

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

// Reads from memory; running out of data is an error.
void PngRead(png_structp png, png_bytep out, png_size_t count) {
    PngSource* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// Leaves the decoder by longjmp.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Warnings are not shown.
void PngWarning(png_structp, png_const_charp) {}

// The bytes of compressed image data (IDAT chunks) in a PNG file, as far as the file holds them.
uint64_t PngImageDataBytes(const unsigned char* data, size_t size) {
    uint64_t total = 0;
    size_t pos = 8;
    while (size - pos >= 8) {
        const uint64_t length = (uint64_t(data[pos]) << 24) | (data[pos + 1] << 16) | (data[pos + 2] << 8) | data[pos + 3];
        const size_t left = size - pos - 8;
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) total += std::min<uint64_t>(length, left);
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0 || length + 4 > left) break;
        pos += 12 + static_cast<size_t>(length);
    }
    return total;
}

struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
};

// Decodes a PNG file into RGBA, expanding palettes, grey, 16-bit samples and tRNS.
bool DecodePng(const unsigned char* data, size_t size, int* w, int* h,
               std::vector<unsigned char>* rgba, bool* tooLarge) {
    // The size is read from the header first, so that a picture beyond the caps is told apart
    // from a broken file (libpng fails both alike, and reads on past the header first).
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        const int64_t hw = (int64_t(data[16]) << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
        const int64_t hh = (int64_t(data[20]) << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
        if (!DimensionsAllowed(hw, hh)) {
            *tooLarge = DimensionsTooLarge(hw, hh);
            return false;
        }
    }
    PngSource src{data, size, 0};
    PngState st;
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!st.png) return false;
    st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(st.png))) {
        png_destroy_read_struct(&st.png, &st.info, nullptr);
        rgba->clear();
        return false;
    }
    png_set_user_limits(st.png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(st.png, 8u * 1024u * 1024u);
    png_set_chunk_cache_max(st.png, 1000);
    // NOTE: libpng only warns about an ancillary chunk longer than the malloc limit and then
    // allocates its whole stated length (a 78-byte file can ask for gigabytes). The picture needs
    // no ancillary chunk but the transparency: all the others are skipped unread.
    static const png_byte kUsedAncillary[] = {'t', 'R', 'N', 'S', '\0'};
    png_set_keep_unknown_chunks(st.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(st.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsedAncillary, 1);
    png_set_read_fn(st.png, &src, PngRead);
    png_read_info(st.png, st.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(st.png, st.info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    if (!DimensionsAllowed(width, height)) {
        *tooLarge = DimensionsTooLarge(width, height);
        png_error(st.png, "too large");
    }
    // NOTE: deflate expands a byte to at most 1032 bytes (a length-258 match in two bits), so
    // compressed data shorter than the pixels need over that cannot be the whole picture: such a
    // file fails before its pixels are allocated (it would fail at the end of its data anyway).
    const uint64_t pixelBytes = uint64_t(height) * ((uint64_t(width) * png_get_channels(st.png, st.info) * depth + 7) / 8);
    if (PngImageDataBytes(data, size) * 1032 + 4096 < pixelBytes) png_error(st.png, "too little image data");
    png_set_expand(st.png);
    if (depth == 16) png_set_strip_16(st.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(st.png);
    png_set_add_alpha(st.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(st.png);
    png_read_update_info(st.png, st.info);
    if (png_get_rowbytes(st.png, st.info) != static_cast<size_t>(width) * 4)
        png_error(st.png, "unexpected layout");
    rgba->assign(static_cast<size_t>(width) * height * 4, 0);
    st.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        st.rows[y] = rgba->data() + static_cast<size_t>(y) * width * 4;
    png_read_image(st.png, st.rows.data());
    png_destroy_read_struct(&st.png, &st.info, nullptr);
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// ---- BMP and TGA (stb_image) ----

// Memory source for stb's callbacks that notes a read attempted at the end of the data: stb
// itself pads a short file with zeros, which would hide a truncated picture.
struct StbSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
    bool readPastEnd;
};

// Reads up to n bytes for stb, noting reads that come back short.
int StbRead(void* user, char* out, int n) {
    StbSource* s = static_cast<StbSource*>(user);
    if (n <= 0) return 0;
    size_t left = s->size - s->pos;
    if (left == 0) {
        s->readPastEnd = true;
        return 0;
    }
    size_t take = std::min(left, static_cast<size_t>(n));
    // NOTE: stb refills its 128-byte buffer with reads that may come back short at the end of
    // the data; any other read is a request for exactly the bytes a picture needs.
    if (take < static_cast<size_t>(n) && n != 128) s->readPastEnd = true;
    std::memcpy(out, s->data + s->pos, take);
    s->pos += take;
    return static_cast<int>(take);
}

// Skips n bytes (backwards when negative) for stb; skipping past the end counts as reading it.
void StbSkip(void* user, int n) {
    StbSource* s = static_cast<StbSource*>(user);
    if (n < 0) {
        size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
        s->pos = back > s->pos ? 0 : s->pos - back;
        return;
    }
    size_t left = s->size - s->pos;
    if (static_cast<size_t>(n) > left) {
        s->readPastEnd = true;
        s->pos = s->size;
    } else {
        s->pos += static_cast<size_t>(n);
    }
}

// True at the end of the data.
int StbEof(void* user) {
    StbSource* s = static_cast<StbSource*>(user);
    return s->pos >= s->size;
}

// Little-endian 16- and 32-bit fields of picture headers.
uint32_t Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const unsigned char* p) { return Le16(p) | (Le16(p + 2) << 16); }

// The fewest bytes a BMP or TGA file of the given header can hold its pixels in (0 when the
// header does not tell), so that a short file fails before its pixels are allocated. A file too
// short for its own header cannot hold anything: stb would read the missing bytes as zeros and
// decode a picture of whatever size they leave.
uint64_t MinimumFileSize(const unsigned char* data, size_t size, bool bmp, int w, int h) {
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (bmp) {
        if (size < 18) return UINT64_MAX;
        const uint32_t offset = Le32(data + 10);
        const uint32_t headerSize = Le32(data + 14);
        if (size < 14 + static_cast<uint64_t>(std::min<uint32_t>(headerSize, 124))) return UINT64_MAX;
        uint32_t bpp = 0, compression = 0;
        if (headerSize == 12) {
            bpp = Le16(data + 24);
        } else if (headerSize >= 40) {
            bpp = Le16(data + 28);
            compression = Le32(data + 30);
        } else {
            return 0;
        }
        // NOTE: stb decodes a depth no BMP has (0, 28688, ...) as 32-bit pixels with rows of the
        // stated depth, reading zeros past the end: such a header cannot hold a picture.
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return UINT64_MAX;
        // Uncompressed and bit-field rows: padded to 4 bytes, the last one possibly unpadded.
        // NOTE: stb refuses only the run-length compressions (1 and 2) and decodes every other
        // compression value as plain rows, so those rows must be in the file too.
        if (compression == 1 || compression == 2) return 0;
        const uint64_t stride = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
        const uint64_t lastRow = (static_cast<uint64_t>(w) * bpp + 7) / 8;
        const uint64_t start = std::max<uint64_t>(offset, 14u + headerSize);
        return start + stride * static_cast<uint64_t>(h - 1) + lastRow;
    }
    if (size < 18) return UINT64_MAX;
    const uint64_t idLength = data[0];
    const uint64_t mapBytes = data[1] ? Le16(data + 5) * ((data[7] + 7u) / 8u) : 0;
    const uint64_t pixelBytes = (data[16] + 7u) / 8u;
    const uint64_t header = 18 + idLength + mapBytes;
    const unsigned type = data[2];
    if (type >= 1 && type <= 3) return header + pixels * pixelBytes;
    // Run-length packets hold at most 128 pixels: one count byte and one pixel value.
    if (type >= 9 && type <= 11) return header + (pixels + 127) / 128 * (1 + pixelBytes);
    return 0;
}

// ---- BMP with a palette (1, 4 and 8 bits per pixel, plain or run-length rows) ----

// The fields of a BMP header that an indexed picture needs.
struct BmpIndexedHeader {
    uint32_t offset = 0;      // where the pixels start
    uint32_t paletteAt = 0;   // where the palette starts (right after the info header)
    uint32_t entryBytes = 4;  // 3 for the 12-byte OS/2 header, 4 otherwise
    uint32_t colours = 0;     // entries the header says the palette has (0: all 2^bpp)
    int64_t width = 0;
    int64_t height = 0;       // negative: rows stored top-down
    uint32_t bpp = 0;
    uint32_t compression = 0;
};

// Reads the header of a BMP; false when it is no indexed picture (other depths go to stb).
bool ReadBmpIndexedHeader(const unsigned char* data, size_t size, BmpIndexedHeader* hd) {
    if (size < 30) return false;
    const uint32_t headerSize = Le32(data + 14);
    const uint32_t bpp = Le16(data + (headerSize == 12 ? 24 : 28));
    if (bpp != 1 && bpp != 4 && bpp != 8) return false;
    hd->offset = Le32(data + 10);
    hd->paletteAt = 14 + headerSize;
    hd->bpp = bpp;
    if (headerSize == 12) {
        hd->entryBytes = 3;
        hd->width = Le16(data + 18);
        hd->height = Le16(data + 20);
        return true;
    }
    hd->width = static_cast<int32_t>(Le32(data + 18));
    hd->height = static_cast<int32_t>(Le32(data + 22));
    if (size >= 50) {
        hd->compression = Le32(data + 30);
        hd->colours = Le32(data + 46);
    }
    return true;
}

// True when a BMP's header names a palette picture (which DecodeBmpIndexed decodes).
bool BmpIsIndexed(const unsigned char* data, size_t size) {
    BmpIndexedHeader hd;
    return ReadBmpIndexedHeader(data, size, &hd);
}

// Decodes a BMP of 1, 4 or 8 bits per pixel into RGBA: rows plain (bottom-up or top-down) or
// run-length coded (RLE8 at 8 bits, RLE4 at 4 bits, bottom-up). The palette holds what the
// header and the space before the pixels allow; an index past it, and a pixel that run-length
// data skips (by a delta or an early end of line or of picture), is opaque black.
bool DecodeBmpIndexed(const unsigned char* data, size_t size, int* w, int* h,
                      std::vector<unsigned char>* rgba, bool* tooLarge) {
    BmpIndexedHeader hd;
    if (!ReadBmpIndexedHeader(data, size, &hd)) return false;
    const uint32_t headerSize = hd.paletteAt - 14;
    if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 64 && headerSize != 108 && headerSize != 124)
        return false;
    if (size < hd.paletteAt || Le16(data + (headerSize == 12 ? 22 : 26)) != 1) return false;
    const bool rle = hd.compression == 1 || hd.compression == 2;
    if (hd.compression > 2 || (hd.compression == 1 && hd.bpp != 8) || (hd.compression == 2 && hd.bpp != 4))
        return false;
    const bool topDown = hd.height < 0;
    // Run-length rows are bottom-up only.
    if (topDown && rle) return false;
    const int64_t width = hd.width, height = topDown ? -hd.height : hd.height;
    if (!DimensionsAllowed(width, height)) {
        *tooLarge = DimensionsTooLarge(width, height);
        return false;
    }
    if (hd.offset < hd.paletteAt || hd.offset >= size) return false;
    // The palette: as many entries as the header says (all of them when it says 0 or too many),
    // as far as they fit before the pixels.
    const uint32_t most = 1u << hd.bpp;
    uint32_t entries = hd.colours == 0 || hd.colours > most ? most : hd.colours;
    entries = std::min<uint32_t>(entries, (hd.offset - hd.paletteAt) / hd.entryBytes);
    if (entries == 0) return false;
    unsigned char palette[256][4];
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i][0] = palette[i][1] = palette[i][2] = 0;
        palette[i][3] = 255;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const unsigned char* e = data + hd.paletteAt + i * hd.entryBytes;
        palette[i][0] = e[2];
        palette[i][1] = e[1];
        palette[i][2] = e[0];
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const unsigned char* bits = data + hd.offset;
    const size_t bitsSize = size - hd.offset;
    auto put = [&](int64_t x, int64_t rowFromBottom, unsigned index) {
        unsigned char* p = rgba->data() + (static_cast<size_t>(height - 1 - rowFromBottom) * width + x) * 4;
        std::memcpy(p, palette[index], 4);
    };
    if (!rle) {
        const size_t rowBytes = (static_cast<size_t>(width) * hd.bpp + 7) / 8;
        const size_t stride = (rowBytes + 3) / 4 * 4;
        if (bitsSize < stride * static_cast<size_t>(height - 1) + rowBytes) return false;
        rgba->assign(pixels * 4, 0);
        for (int64_t r = 0; r < height; ++r) {
            const unsigned char* row = bits + static_cast<size_t>(r) * stride;
            const int64_t fromBottom = topDown ? height - 1 - r : r;
            for (int64_t x = 0; x < width; ++x) {
                const size_t bit = static_cast<size_t>(x) * hd.bpp;
                const unsigned index = (row[bit / 8] >> (8 - hd.bpp - bit % 8)) & (most - 1);
                put(x, fromBottom, index);
            }
        }
    } else {
        // NOTE: a run of up to 255 pixels takes two bytes and an end of picture ends it all, so
        // run-length data can name a picture far larger than its file. Data this dense is
        // refused before the picture is allocated; real encoders stay far below it.
        constexpr size_t kMostPixelsPerRleByte = 4096;
        if (pixels / kMostPixelsPerRleByte > bitsSize) return false;
        rgba->assign(pixels * 4, 0);
        for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
        int64_t x = 0, y = 0;
        size_t pos = 0;
        bool ended = false;
        while (!ended && y < height && bitsSize - pos >= 2) {
            const unsigned count = bits[pos], value = bits[pos + 1];
            pos += 2;
            if (count > 0) {
                // A run: one index (RLE8) or two alternating ones (RLE4); what passes the end of
                // the row is dropped.
                for (unsigned k = 0; k < count && x < width; ++k, ++x)
                    put(x, y, hd.bpp == 8 ? value : (k % 2 ? value & 15 : value >> 4));
            } else if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                ended = true;
            } else if (value == 2) {
                if (bitsSize - pos < 2) return false;
                x = std::min<int64_t>(width, x + bits[pos]);
                y += bits[pos + 1];
                pos += 2;
            } else {
                // Absolute mode: value indices, padded to a 16-bit boundary.
                const size_t bytes = hd.bpp == 8 ? value : (value + 1) / 2;
                if (bitsSize - pos < bytes) return false;
                for (unsigned k = 0; k < value && x < width; ++k, ++x) {
                    const unsigned char b = bits[pos + (hd.bpp == 8 ? k : k / 2)];
                    put(x, y, hd.bpp == 8 ? b : (k % 2 ? b & 15 : b >> 4));
                }
                pos += std::min(bitsSize - pos, (bytes + 1) & ~size_t{1});
            }
        }
        // Data that runs out before the picture is done is a truncated file.
        if (!ended && y < height) {
            rgba->clear();
            return false;
        }
    }
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// Decodes a BMP or TGA file into RGBA, after checking the header's dimensions; a file too short
// for its pixels fails.
bool DecodeStb(const unsigned char* data, size_t size, bool bmp, int* w, int* h,
               std::vector<unsigned char>* rgba, bool* tooLarge) {
    if (size > static_cast<size_t>(INT32_MAX)) return false;
    int iw = 0, ih = 0, comp = 0;
    const int len = static_cast<int>(size);
    if (!stbi_info_from_memory(data, len, &iw, &ih, &comp)) return false;
    // NOTE: a BMP whose rows run top-down stores a negative height; stb's header query passes it
    // on as it stands, while its decoder takes the magnitude and keeps the rows upright.
    if (bmp && ih < 0 && ih != INT32_MIN) ih = -ih;
    if (!DimensionsAllowed(iw, ih)) {
        *tooLarge = DimensionsTooLarge(iw, ih);
        return false;
    }
    if (size < MinimumFileSize(data, size, bmp, iw, ih)) return false;
    StbSource src{data, size, 0, false};
    stbi_io_callbacks io{StbRead, StbSkip, StbEof};
    int lw = 0, lh = 0;
    unsigned char* pixels = stbi_load_from_callbacks(&io, &src, &lw, &lh, &comp, 4);
    if (!pixels) return false;
    if (src.readPastEnd || lw != iw || lh != ih) {
        stbi_image_free(pixels);
        return false;
    }
    rgba->assign(pixels, pixels + static_cast<size_t>(lw) * lh * 4);
    stbi_image_free(pixels);
    // NOTE: a TGA whose descriptor gives its pixels no alpha bits may still store a fourth byte
    // (writers often leave it 0), and stb takes it for alpha: a picture whose every such byte is
    // 0 would vanish. It is opaque, as a BMP of that kind is.
    if (!bmp && (data[17] & 15) == 0) {
        bool allZero = true;
        for (size_t i = 3; i < rgba->size() && allZero; i += 4) allZero = (*rgba)[i] == 0;
        if (allZero)
            for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
    }
    *w = lw;
    *h = lh;
    return true;
}

// ---- Resampling for Render ----

struct Tap {
    int index;
    double weight;
};

// Weights of the source pixels (of n) that make up one destination pixel whose footprint in
// source pixel units is [a, b]: area averaging when it covers a pixel or more, bilinear
// interpolation at its centre when it is smaller. Pixels beyond the edges repeat the edge.
void AxisTaps(double a, double b, int n, std::vector<Tap>* taps) {
    taps->clear();
    if (a > b) std::swap(a, b);
    auto clampIndex = [n](double i) {
        if (i < 0) return 0;
        if (i > n - 1) return n - 1;
        return static_cast<int>(i);
    };
    if (b - a >= 1.0 - 1e-9) {
        double first = std::floor(a);
        double last = std::ceil(b);
        // A footprint far outside the picture still takes a bounded number of taps.
        if (last - first > 2.0 * n + 2.0) {
            first = std::max(first, -1.0);
            last = std::min(last, static_cast<double>(n) + 1.0);
            a = std::max(a, first);
            b = std::min(b, last);
            if (b <= a) {
                taps->push_back({clampIndex(first), 1.0});
                return;
            }
        }
        double total = 0;
        for (double i = first; i < last; i += 1.0) {
            double cover = std::min(b, i + 1.0) - std::max(a, i);
            if (cover <= 1e-9) continue;
            taps->push_back({clampIndex(i), cover});
            total += cover;
        }
        for (Tap& t : *taps) t.weight /= total;
        if (taps->empty()) taps->push_back({clampIndex(std::floor(a)), 1.0});
        return;
    }
    double p = (a + b) * 0.5 - 0.5;
    double i0 = std::floor(p);
    double t = p - i0;
    taps->push_back({clampIndex(i0), 1.0 - t});
    if (t > 1e-9) taps->push_back({clampIndex(i0 + 1.0), t});
}

// Converts a filtered channel value to a byte.
unsigned char ToByte(double v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<unsigned char>(v + 0.5);
}

// Converts UTF-16 to UTF-8; false for unpaired surrogates.
bool Utf16ToUtf8(const WCHAR* s, std::string* out) {
    out->clear();
    // Paths are short: a longer string is refused before it is converted.
    constexpr size_t kMaxUnits = 4096;
    std::string units;
    for (size_t i = 0; s[i]; ++i) {
        if (i >= kMaxUnits) return false;
        units.push_back(static_cast<char>(s[i] & 0xFF));
        units.push_back(static_cast<char>(s[i] >> 8));
    }
    // A lone or reversed surrogate does not convert: the path is refused.
    if (!PlatformConvertEncoding("UTF-8", "UTF-16LE", units.data(), units.size(), out,
                                 [](size_t, std::string*) -> size_t { return 0; }))
        return false;
    return out->size() <= kMaxUnits;
}

// Reads a whole regular file of at most kMaxPictureFileBytes; special files are not opened.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* data) {
    int64_t size = 0;
    const int fd = OpenRegularFileForReading(path, &size);
    if (fd < 0) return false;
    const PictureStatus status = ReadPictureDescriptor(fd, size, data);
    close(fd);
    return status == PictureStatus::Ok;
}

}  // namespace

bool DecodePictureMemory(const unsigned char* data, size_t size, int* w, int* h,
                         std::vector<unsigned char>* rgba) {
    bool tooLarge = false;
    return DecodePicture(data, size, w, h, rgba, &tooLarge) == PictureStatus::Ok;
}

PictureStatus DecodePicture(const unsigned char* data, size_t size, int* w, int* h,
                            std::vector<unsigned char>* rgba, bool* tooLargeOut) {
    bool tooLarge = false;
    if (tooLargeOut) *tooLargeOut = false;
    if (!data || !w || !h || !rgba || size < 4) return PictureStatus::NotPicture;
    if (size > kMaxPictureFileBytes) return PictureStatus::TooLarge;
    rgba->clear();
    bool ok = false;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        ok = DecodeJpeg(data, size, w, h, rgba, &tooLarge);
    } else if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        ok = DecodePng(data, size, w, h, rgba, &tooLarge);
    } else if (data[0] == 'B' && data[1] == 'M') {
        ok = BmpIsIndexed(data, size) ? DecodeBmpIndexed(data, size, w, h, rgba, &tooLarge)
                                      : DecodeStb(data, size, true, w, h, rgba, &tooLarge);
    } else if (std::memcmp(data, "GIF8", 4) == 0) {
        ok = false;  // GIF is not decoded.
    } else {
        // TGA has no signature: stb's header test tells.
        ok = DecodeStb(data, size, false, w, h, rgba, &tooLarge);
    }
    if (ok) return PictureStatus::Ok;
    rgba->clear();
    if (tooLargeOut) *tooLargeOut = tooLarge;
    return tooLarge ? PictureStatus::TooLarge : PictureStatus::NotPicture;
}

PictureStatus ReadPictureDescriptor(int fd, int64_t size, std::vector<unsigned char>* data) {
    data->clear();
    if (fd < 0) return PictureStatus::Unreadable;
    if (size <= 0) return PictureStatus::NotPicture;
    if (static_cast<uint64_t>(size) > kMaxPictureFileBytes) return PictureStatus::TooLarge;
    data->resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < data->size()) {
        const ssize_t n = read(fd, data->data() + got, data->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            data->clear();
            return PictureStatus::Unreadable;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    // A file that shrank while it was read is taken as far as it went.
    data->resize(got);
    return got > 0 ? PictureStatus::Ok : PictureStatus::NotPicture;
}

HRESULT CreatePictureFromPixels(int width, int height, std::vector<unsigned char>&& rgba,
                                IPicture** ppPicture) {
    if (!ppPicture) return E_POINTER;
    *ppPicture = nullptr;
    if (!DimensionsAllowed(width, height) ||
        rgba.size() != static_cast<size_t>(width) * height * 4)
        return E_INVALIDARG;
    IPicture* pic = new IPicture();
    pic->m_width = width;
    pic->m_height = height;
    pic->m_rgba = std::move(rgba);
    *ppPicture = pic;
    return S_OK;
}

ULONG IPicture::AddRef() { return ++m_refs; }

ULONG IPicture::Release() {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT IPicture::get_Width(OLE_XSIZE_HIMETRIC* pWidth) {
    if (!pWidth) return E_POINTER;
    *pWidth = MulDiv(m_width, 2540, 96);
    return S_OK;
}

HRESULT IPicture::get_Height(OLE_YSIZE_HIMETRIC* pHeight) {
    if (!pHeight) return E_POINTER;
    *pHeight = MulDiv(m_height, 2540, 96);
    return S_OK;
}

HRESULT IPicture::Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                         OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc,
                         OLE_YSIZE_HIMETRIC cySrc, LPCRECT) {
    if (!hdc || hdc->kind != DeviceContext::Kind::Memory) return E_INVALIDARG;
    GdiObject* bm = hdc->selected;
    if (!bm || !bm->bits || bm->width <= 0 || bm->height == 0) return E_FAIL;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    const int bw = bm->width;
    const int bh = bm->height > 0 ? bm->height : -bm->height;
    const bool bottomUp = bm->height > 0;
    const double hmW = MulDiv(m_width, 2540, 96);
    const double hmH = MulDiv(m_height, 2540, 96);

    // Destination pixels covered by the rectangle, clipped to the bitmap.
    const int64_t x0 = std::max<int64_t>(0, std::min<int64_t>(x, int64_t(x) + cx));
    const int64_t x1 = std::min<int64_t>(bw, std::max<int64_t>(x, int64_t(x) + cx));
    const int64_t y0 = std::max<int64_t>(0, std::min<int64_t>(y, int64_t(y) + cy));
    const int64_t y1 = std::min<int64_t>(bh, std::max<int64_t>(y, int64_t(y) + cy));
    if (x0 >= x1 || y0 >= y1) return S_OK;

    // Footprint of each destination column and row in source pixels. HIMETRIC y grows upwards
    // from the picture's bottom edge, while picture rows are counted from the top.
    std::vector<std::vector<Tap>> colTaps(static_cast<size_t>(x1 - x0));
    for (int64_t X = x0; X < x1; ++X) {
        double f0 = (double(X) - x) / cx, f1 = (double(X) + 1 - x) / cx;
        double u0 = (xSrc + f0 * cxSrc) * m_width / hmW;
        double u1 = (xSrc + f1 * cxSrc) * m_width / hmW;
        AxisTaps(u0, u1, m_width, &colTaps[static_cast<size_t>(X - x0)]);
    }
    std::vector<Tap> rowTaps;
    // Two cached horizontally filtered source rows (premultiplied RGBA per destination column).
    int cachedRow[2] = {-1, -1};
    std::vector<double> cache[2];
    int nextSlot = 0;
    const size_t cols = static_cast<size_t>(x1 - x0);
    auto filteredRow = [&](int srcRow) -> const std::vector<double>& {
        for (int s = 0; s < 2; ++s)
            if (cachedRow[s] == srcRow) return cache[s];
        int s = nextSlot;
        nextSlot ^= 1;
        cachedRow[s] = srcRow;
        cache[s].assign(cols * 4, 0.0);
        const unsigned char* src = m_rgba.data() + static_cast<size_t>(srcRow) * m_width * 4;
        for (size_t c = 0; c < cols; ++c) {
            double acc[4] = {0, 0, 0, 0};
            for (const Tap& t : colTaps[c]) {
                const unsigned char* p = src + static_cast<size_t>(t.index) * 4;
                double a = p[3] / 255.0 * t.weight;
                acc[0] += p[0] * a;
                acc[1] += p[1] * a;
                acc[2] += p[2] * a;
                acc[3] += a;
            }
            for (int k = 0; k < 4; ++k) cache[s][c * 4 + k] = acc[k];
        }
        return cache[s];
    };
    for (int64_t Y = y0; Y < y1; ++Y) {
        double f0 = (double(Y) - y) / cy, f1 = (double(Y) + 1 - y) / cy;
        double v0 = (hmH - (ySrc + f0 * cySrc)) * m_height / hmH;
        double v1 = (hmH - (ySrc + f1 * cySrc)) * m_height / hmH;
        AxisTaps(v0, v1, m_height, &rowTaps);
        std::vector<double> acc(cols * 4, 0.0);
        for (const Tap& t : rowTaps) {
            const std::vector<double>& r = filteredRow(t.index);
            for (size_t i = 0; i < cols * 4; ++i) acc[i] += r[i] * t.weight;
        }
        const int64_t memRow = bottomUp ? (bh - 1 - Y) : Y;
        unsigned char* out = bm->bits + static_cast<size_t>(memRow) * bw * 4;
        for (size_t c = 0; c < cols; ++c) {
            unsigned char* px = out + (static_cast<size_t>(x0) + c) * 4;
            double alpha = std::min(1.0, acc[c * 4 + 3]);
            // Source over destination: transparent picture pixels leave the bitmap as it was.
            double keep = 1.0 - alpha;
            double r = acc[c * 4 + 0] + px[2] * keep;
            double g = acc[c * 4 + 1] + px[1] * keep;
            double b = acc[c * 4 + 2] + px[0] * keep;
            px[0] = ToByte(b);
            px[1] = ToByte(g);
            px[2] = ToByte(r);
        }
    }
    return S_OK;
}

bool PictureNameIsUrl(const char* name) { return name && std::strstr(name, "://") != nullptr; }

HRESULT OleLoadPicturePath(LPCOLESTR szURLorPath, void*, DWORD, OLE_COLOR, REFIID riid,
                           void** ppvRet) {
    if (!ppvRet) return E_POINTER;
    *ppvRet = nullptr;
    if (!szURLorPath) return E_INVALIDARG;
    if (!(riid == IID_IPicture)) return E_NOINTERFACE;
    std::string utf8;
    if (!Utf16ToUtf8(szURLorPath, &utf8) || utf8.empty()) return E_INVALIDARG;
    if (PictureNameIsUrl(utf8.c_str())) return E_FAIL;
    std::string resolved = ResolveWindowsPath(utf8.c_str());
    std::vector<unsigned char> data;
    if (resolved.empty() || !ReadWholeFile(resolved, &data)) return STG_E_FILENOTFOUND;
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    if (!DecodePictureMemory(data.data(), data.size(), &w, &h, &rgba)) return CTL_E_INVALIDPICTURE;
    IPicture* pic = nullptr;
    HRESULT hr = CreatePictureFromPixels(w, h, std::move(rgba), &pic);
    if (FAILED(hr)) return hr;
    *ppvRet = pic;
    return S_OK;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0) return 0;
    if (cchWideChar > 0 && !lpWideCharStr) return 0;
    const char* from = nullptr;
    if (CodePage == CP_ACP || CodePage == 936) from = "CP936";
    else if (CodePage == CP_UTF8) from = "UTF-8";
    else return 0;
    size_t inLen = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    // An invalid or incomplete sequence: one byte becomes U+FFFD, unless asked to fail.
    std::string units;
    const bool converted = PlatformConvertEncoding(
        "UTF-16LE", from, lpMultiByteStr, inLen, &units, [dwFlags](size_t, std::string* o) -> size_t {
            if (dwFlags & MB_ERR_INVALID_CHARS) return 0;
            o->append("\xFD\xFF", 2);
            return 1;
        });
    if (!converted) return 0;
    std::vector<WCHAR> out;
    out.reserve(units.size() / 2);
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        out.push_back(static_cast<WCHAR>(static_cast<unsigned char>(units[i]) |
                                         (static_cast<unsigned char>(units[i + 1]) << 8)));
    if (out.empty() || out.size() > static_cast<size_t>(INT32_MAX)) return 0;
    const int needed = static_cast<int>(out.size());
    if (cchWideChar == 0) return needed;
    if (needed > cchWideChar) return 0;
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return needed;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    int64_t prod = static_cast<int64_t>(nNumber) * nNumerator;
    int64_t den = nDenominator;
    bool negative = (prod < 0) != (den < 0);
    uint64_t p = prod < 0 ? static_cast<uint64_t>(-prod) : static_cast<uint64_t>(prod);
    uint64_t d = den < 0 ? static_cast<uint64_t>(-den) : static_cast<uint64_t>(den);
    uint64_t q = (p + d / 2) / d;
    if (q > static_cast<uint64_t>(INT32_MAX) + (negative ? 1u : 0u)) return -1;
    int64_t result = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    return static_cast<int>(result);
}
