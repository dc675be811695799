// The picture decoders on small images made in the test: every format decodes to the same RGBA
// pixels top row first; truncated files and headers that ask for too many pixels fail, and fail
// before any big buffer is allocated.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "picture_test_images.h"
#include "platform/picture.h"

using testimg::Bytes;

namespace {

struct Decoded {
    bool ok = false;
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

Decoded Decode(const Bytes& file) {
    Decoded d;
    d.ok = DecodePictureMemory(file.data(), file.size(), &d.w, &d.h, &d.rgba);
    return d;
}

// The RGB of pixel (x, y) of a decoded picture.
std::vector<int> At(const Decoded& d, int x, int y) {
    const unsigned char* p = &d.rgba[(static_cast<size_t>(y) * d.w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The CRC of PNG chunks (type and data).
uint32_t Crc32(const unsigned char* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void PutBE32(unsigned char* p, uint32_t v) {
    p[0] = v >> 24;
    p[1] = v >> 16;
    p[2] = v >> 8;
    p[3] = v;
}

// A PNG whose IHDR claims w x h, with a correct CRC, cut right after the IHDR chunk.
Bytes PngHeaderClaiming(uint32_t w, uint32_t h) {
    Bytes png = testimg::MakePngRgb(1, 1, {1, 2, 3});
    // Signature (8), IHDR length (4), "IHDR" (4), width at 16, height at 20, CRC at 29.
    PutBE32(&png[16], w);
    PutBE32(&png[20], h);
    PutBE32(&png[29], Crc32(&png[12], 17));
    png.resize(33);
    return png;
}

// A whole PNG of 1 x 1 pixels whose IHDR (with a correct CRC) claims w x h.
Bytes PngClaiming(uint32_t w, uint32_t h) {
    Bytes png = testimg::MakePngRgb(1, 1, {1, 2, 3});
    PutBE32(&png[16], w);
    PutBE32(&png[20], h);
    PutBE32(&png[29], Crc32(&png[12], 17));
    return png;
}

// A JPEG whose frame header claims w x h, the rest of the small file left as it was.
Bytes JpegClaiming(uint16_t w, uint16_t h, bool progressive = false) {
    Bytes jpg = testimg::MakeJpeg(8, 8, testimg::Pattern(8, 8, [](int, int, unsigned char* p) {
        p[0] = p[1] = p[2] = 128;
    }), progressive);
    for (size_t i = 2; i + 9 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
            jpg[i + 5] = h >> 8;
            jpg[i + 6] = h & 0xFF;
            jpg[i + 7] = w >> 8;
            jpg[i + 8] = w & 0xFF;
            break;
        }
    }
    return jpg;
}

// A sequential JPEG with one scan per component (no interleaving).
Bytes JpegScanPerComponent(int w, int h, const Bytes& rgb) {
    static const jpeg_scan_info kScans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    return testimg::CompressJpeg(w, h, rgb, 3, JCS_RGB, [](jpeg_compress_struct& c) {
        c.scan_info = kScans;
        c.num_scans = 3;
    });
}

// Runs f in a child process and returns how far the child's peak resident size grew, in MiB
// (-1 when the child failed or f returned true: these inputs must all be refused).
int PeakGrowthMiB(const std::function<bool()>& f) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        bool accepted = f();
        getrusage(RUSAGE_SELF, &after);
        long grownKiB = after.ru_maxrss - before.ru_maxrss;
        _exit(accepted ? 255 : static_cast<int>(std::min<long>(grownKiB / 1024, 250)));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

// Decoding the file is refused and grows the peak memory by less than 32 MiB.
void ExpectSmallPeakGrowth(const Bytes& file) {
    int grown = PeakGrowthMiB([&file] {
        int w = 0, h = 0;
        std::vector<unsigned char> rgba;
        return DecodePictureMemory(file.data(), file.size(), &w, &h, &rgba);
    });
    EXPECT_GE(grown, 0) << "accepted, or the decoding process died";
    EXPECT_LT(grown, 32) << "MiB of peak growth";
}

}  // namespace

// Every format gives the same four quadrants, top row first, opaque.
TEST(PictureDecode, EachFormatDecodesTopRowFirst) {
    const int w = 6, h = 4;
    const Bytes rgb = testimg::Quadrants(w, h);
    struct Case {
        const char* name;
        Bytes file;
        int tolerance;
    } cases[] = {
        {"bmp", testimg::MakeBmp(w, h, rgb), 0},
        {"tga top-down", testimg::MakeTga(w, h, rgb, true), 0},
        {"tga bottom-up", testimg::MakeTga(w, h, rgb, false), 0},
        {"png", testimg::MakePngRgb(w, h, rgb), 0},
        {"png interlaced", testimg::MakePng(w, h, PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}, true), 0},
        {"jpeg", testimg::MakeJpeg(w, h, rgb), 24},
        {"jpeg progressive", testimg::MakeJpeg(w, h, rgb, true), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.w, w);
        ASSERT_EQ(d.h, h);
        ASSERT_EQ(d.rgba.size(), static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::vector<int> got = At(d, x, y);
                const unsigned char* want = &rgb[(y * w + x) * 3];
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], c.tolerance) << x << "," << y;
                EXPECT_EQ(got[3], 255);
            }
        }
    }
}

// PNG's other colour types are widened to RGBA8: palette with tRNS, grey, 16-bit, grey+alpha.
TEST(PictureDecode, PngColourTypesExpandToRgba) {
    {
        SCOPED_TRACE("palette with tRNS, 4-bit");
        std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}};
        // Two pixels a row at 4 bits: index 0 then 1.
        Bytes rows = {0x01, 0x10};
        Decoded d = Decode(testimg::MakePng(2, 2, PNG_COLOR_TYPE_PALETTE, 4, rows, palette, {0}));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{10, 20, 30, 0}));
        EXPECT_EQ(At(d, 1, 0), (std::vector<int>{200, 100, 50, 255}));
        EXPECT_EQ(At(d, 0, 1), (std::vector<int>{200, 100, 50, 255}));
    }
    {
        SCOPED_TRACE("grey 16-bit");
        Bytes rows = {0xAB, 0xCD, 0x12, 0x34};
        Decoded d = Decode(testimg::MakePng(2, 1, PNG_COLOR_TYPE_GRAY, 16, rows));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{0xAB, 0xAB, 0xAB, 255}));
        EXPECT_EQ(At(d, 1, 0), (std::vector<int>{0x12, 0x12, 0x12, 255}));
    }
    {
        SCOPED_TRACE("grey 1-bit");
        Decoded d = Decode(testimg::MakePng(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0xA0}));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{255, 255, 255, 255}));
        EXPECT_EQ(At(d, 1, 0), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(At(d, 2, 0), (std::vector<int>{255, 255, 255, 255}));
    }
    {
        SCOPED_TRACE("grey + alpha");
        Decoded d = Decode(testimg::MakePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {77, 9}));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{77, 77, 77, 9}));
    }
    {
        SCOPED_TRACE("RGBA 16-bit");
        Bytes rows = {0x10, 0, 0x20, 0, 0x30, 0, 0x80, 0};
        Decoded d = Decode(testimg::MakePng(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, rows));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{0x10, 0x20, 0x30, 0x80}));
    }
}

// The format is told by content: a PNG named anything decodes as PNG, unknown bytes and GIF fail.
TEST(PictureDecode, FormatIsToldByContentNotName) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    EXPECT_FALSE(Decode(gif).ok);
    Bytes text(64, 'x');
    EXPECT_FALSE(Decode(text).ok);
    EXPECT_FALSE(Decode(Bytes{}).ok);
    EXPECT_FALSE(DecodePictureMemory(nullptr, 10, nullptr, nullptr, nullptr));
}

// A file cut anywhere short of its end fails cleanly in every format (ASan watches the reads),
// a JPEG of several scans also when it is cut between two of them.
TEST(PictureDecode, TruncatedFilesFail) {
    const int w = 9, h = 7;
    const Bytes rgb = testimg::Pattern(w, h, [](int x, int y, unsigned char* p) {
        p[0] = static_cast<unsigned char>(x * 25);
        p[1] = static_cast<unsigned char>(y * 30);
        p[2] = static_cast<unsigned char>((x * y) & 0xFF);
    });
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"bmp", testimg::MakeBmp(w, h, rgb)},
        {"tga", testimg::MakeTga(w, h, rgb, true)},
        {"png", testimg::MakePngRgb(w, h, rgb)},
        {"jpeg", testimg::MakeJpeg(w, h, rgb)},
        {"jpeg progressive", testimg::MakeJpeg(w, h, rgb, true)},
        {"jpeg of one scan per component", JpegScanPerComponent(w, h, rgb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Decode(c.file).ok);
        // PNG's last chunk (IEND, 12 bytes) carries no pixels; neither do JPEG's end marker
        // (2 bytes) and the padding bits of the last entropy-coded byte.
        size_t mustHave = c.file.size();
        if (std::string(c.name) == "png") mustHave -= 12;
        if (std::string(c.name).rfind("jpeg", 0) == 0) mustHave -= 3;
        for (size_t cut = 0; cut < mustHave; ++cut) {
            Bytes part(c.file.begin(), c.file.begin() + cut);
            Decoded d = Decode(part);
            EXPECT_FALSE(d.ok) << "cut at " << cut;
            EXPECT_TRUE(d.rgba.empty());
        }
    }
}

// Headers that ask for more than the caps (a side over 16384, or over 16M pixels) are refused
// before the pixels are allocated: the decoding process's peak memory barely moves.
TEST(PictureDecode, OversizedHeadersFailWithoutBigAllocations) {
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png 16384x16384", PngHeaderClaiming(16384, 16384)},
        {"png 100000x1", PngHeaderClaiming(100000, 1)},
        {"jpeg 16384x16384", JpegClaiming(16384, 16384)},
        {"jpeg 60000x8", JpegClaiming(60000, 8)},
        {"bmp 16384x16384", testimg::MakeBmp(1, 1, {1, 2, 3}, 16384, 16384)},
        {"bmp 20000x1", testimg::MakeBmp(1, 1, {1, 2, 3}, 20000, 1)},
        {"tga 16384x16384", testimg::MakeTga(1, 1, {1, 2, 3}, true, 16384, 16384)},
        {"tga 65535x2", testimg::MakeTga(1, 1, {1, 2, 3}, true, 65535, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSmallPeakGrowth(c.file);
    }
}

// The largest allowed picture still decodes: the caps do not cut off legitimate sizes.
TEST(PictureDecode, PicturesAtTheSideCapDecode) {
    Bytes rgb(16384 * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;
    Decoded d = Decode(testimg::MakePngRgb(16384, 1, rgb));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.w, 16384);
    EXPECT_EQ(At(d, 16383, 0), (std::vector<int>{200, 0, 0, 255}));
}

namespace {

// Expects the decoded picture to be rgb, opaque, within tolerance.
void ExpectPixels(const Decoded& d, int w, int h, const Bytes& rgb, int tolerance) {
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.w, w);
    ASSERT_EQ(d.h, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::vector<int> got = At(d, x, y);
            const unsigned char* want = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(got[k], want[k], tolerance) << x << "," << y;
            ASSERT_EQ(got[3], 255) << x << "," << y;
        }
}

}  // namespace

// BMPs with rows stored top-down (a negative height) load upright, like bottom-up ones, at every
// usual depth; the picture tells row order and mirroring apart.
TEST(PictureDecode, TopDownAndBottomUpBmpsLoadUpright) {
    const int w = 13, h = 6;
    const Bytes quadrants = testimg::Quadrants(w, h);
    // Two colours for one bit per pixel: the top-left block is orange, the rest dark blue.
    const Bytes twoColours = testimg::Pattern(w, h, [](int x, int y, unsigned char* p) {
        const bool corner = x < 6 && y < 3;
        p[0] = corner ? 250 : 10;
        p[1] = corner ? 140 : 20;
        p[2] = corner ? 0 : 120;
    });
    for (bool topDown : {true, false}) {
        for (int bpp : {1, 8, 24, 32}) {
            SCOPED_TRACE(std::to_string(bpp) + (topDown ? " bits, top-down" : " bits, bottom-up"));
            const Bytes& rgb = bpp == 1 ? twoColours : quadrants;
            ExpectPixels(Decode(testimg::MakeBmpBits(w, h, rgb, bpp, topDown)), w, h, rgb, 0);
        }
    }
    // A top-down file cut short still fails.
    Bytes cut = testimg::MakeBmpBits(w, h, quadrants, 24, true);
    cut.resize(cut.size() - 5);
    EXPECT_FALSE(Decode(cut).ok);
}

// A JPEG that lacks only its end-of-image marker holds all its data and loads as the whole file
// does; cutting into the entropy-coded data still fails (TruncatedFilesFail).
TEST(PictureDecode, JpegWithoutItsEndMarkerLoads) {
    const int w = 16, h = 16;
    const Bytes rgb = testimg::Quadrants(w, h);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        Bytes jpg = testimg::MakeJpeg(w, h, rgb, progressive);
        ASSERT_GE(jpg.size(), 4u);
        ASSERT_EQ(jpg[jpg.size() - 2], 0xFF);
        ASSERT_EQ(jpg[jpg.size() - 1], 0xD9);
        const Decoded whole = Decode(jpg);
        jpg.resize(jpg.size() - 2);
        const Decoded noMarker = Decode(jpg);
        ExpectPixels(noMarker, w, h, rgb, 24);
        EXPECT_EQ(noMarker.rgba, whole.rgba);
    }
}

// Failures tell a picture too large for the limits apart from bytes that are no picture at all.
TEST(PictureDecode, FailuresSayWhetherThePictureIsTooLarge) {
    struct Case {
        const char* name;
        Bytes file;
        PictureStatus status;
    } cases[] = {
        {"bmp", testimg::MakeBmp(2, 2, testimg::Quadrants(2, 2)), PictureStatus::Ok},
        {"text", Bytes(64, 'x'), PictureStatus::NotPicture},
        {"png 20000 wide", PngHeaderClaiming(20000, 1), PictureStatus::TooLarge},
        {"jpeg 5000 x 5000", JpegClaiming(5000, 5000), PictureStatus::TooLarge},
        {"bmp 16385 high", testimg::MakeBmp(1, 1, {1, 2, 3}, 1, 16385), PictureStatus::TooLarge},
        {"bmp 16385 high, top-down", testimg::MakeBmp(1, 1, {1, 2, 3}, 1, -16385), PictureStatus::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        std::vector<unsigned char> rgba;
        EXPECT_EQ(DecodePicture(c.file.data(), c.file.size(), &w, &h, &rgba), c.status);
    }
}

// Files cut short inside their own header: the missing fields must not be taken as zeros that
// leave a large picture to decode (a 17-byte TGA header claiming 3855 x 3840 pixels once took
// seconds and 60 MB before failing).
TEST(PictureDecode, HeadersCutShortFailWithoutBigAllocations) {
    const Bytes tga{0x08, 0x00, 0x03, 0xb9, 0x3f, 0x4d, 0x00, 0x00, 0x8f, 0x00,
                    0x0f, 0x0f, 0x0f, 0x0f, 0x00, 0x0f, 0x0f};
    Bytes bmp = testimg::MakeBmp(1, 1, {1, 2, 3}, 4000, 4000);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"tga header of 17 bytes", tga},
        {"tga header of 16 bytes", Bytes(tga.begin(), tga.begin() + 16)},
        {"bmp info header cut at 30 bytes", Bytes(bmp.begin(), bmp.begin() + 30)},
        {"bmp info header cut at 40 bytes", Bytes(bmp.begin(), bmp.begin() + 40)},
        // A whole header naming a compression stb does not know (it decodes such rows as plain
        // ones) and 5380 x 2817 pixels, with 4 bytes of pixels: found by the fuzzer.
        {"bmp of unknown compression without its rows",
         Bytes{0x42, 0x4d, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28,
               0x00, 0x00, 0x00, 0x04, 0x15, 0x00, 0x00, 0x01, 0x0b, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00,
               0x00, 0x00, 0x09, 0xc9, 0xdc, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0x49, 0xc0, 0xbb, 0xff, 0x37, 0xa0, 0x00}},
        // A V4 header of 15253 x 768 pixels at 28688 bits per pixel, 122 bytes in all: found by
        // the fuzzer (over a second under the sanitizers, 45 MB of zeros decoded).
        {"bmp of a depth no bmp has",
         Bytes{0x42, 0x4d, 0x66, 0x00, 0x00, 0x00, 0x00, 0x74, 0x00, 0x00, 0x7a, 0x00, 0x00, 0x00, 0x6c, 0x00,
               0x00, 0x00, 0x95, 0x3b, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x10, 0x70, 0x03, 0x00,
               0x00, 0xfc, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x12, 0x12, 0x12, 0x12, 0x12, 0x12,
               0x12, 0x03, 0x2a, 0x48, 0xb8, 0x01, 0x48, 0x1c, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x3b, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x2a, 0x48, 0x12, 0x12, 0x00, 0x7a, 0x00,
               0x00, 0x00, 0x31, 0x00, 0xe6, 0xe6, 0xe6, 0xe6, 0xe6, 0x00, 0x00, 0xff, 0xff, 0xeb, 0xeb, 0x7e,
               0xeb, 0xeb, 0x00, 0x6c, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x31, 0x00, 0xe6, 0xe6, 0xe6, 0xe6,
               0xe6, 0x00, 0x00, 0xff, 0xff, 0xeb, 0xeb, 0x7e, 0xeb, 0xeb}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSmallPeakGrowth(c.file);
    }
}

namespace {

// A BMP with a palette: header of hsz bytes (12: the OS/2 layout with 3-byte palette entries),
// the palette (0xRRGGBB each), clrUsed as given, and the pixel data as it stands.
Bytes MakeBmpIndexed(int hsz, int w, int h, int bpp, uint32_t compression, uint32_t clrUsed,
                     const std::vector<uint32_t>& palette, const Bytes& bits) {
    const uint32_t entryBytes = hsz == 12 ? 3 : 4;
    const uint32_t offset = 14 + hsz + static_cast<uint32_t>(palette.size()) * entryBytes;
    Bytes b{'B', 'M'};
    testimg::Put32(b, offset + static_cast<uint32_t>(bits.size()));
    testimg::Put32(b, 0);
    testimg::Put32(b, offset);
    testimg::Put32(b, static_cast<uint32_t>(hsz));
    if (hsz == 12) {
        testimg::Put16(b, static_cast<uint32_t>(w));
        testimg::Put16(b, static_cast<uint32_t>(h));
        testimg::Put16(b, 1);
        testimg::Put16(b, static_cast<uint32_t>(bpp));
    } else {
        testimg::Put32(b, static_cast<uint32_t>(w));
        testimg::Put32(b, static_cast<uint32_t>(h));
        testimg::Put16(b, 1);
        testimg::Put16(b, static_cast<uint32_t>(bpp));
        testimg::Put32(b, compression);
        testimg::Put32(b, static_cast<uint32_t>(bits.size()));
        testimg::Put32(b, 2835);
        testimg::Put32(b, 2835);
        testimg::Put32(b, clrUsed);
        testimg::Put32(b, 0);
        b.resize(14 + static_cast<size_t>(hsz), 0);
    }
    for (uint32_t c : palette) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back(c >> 16);
        if (entryBytes == 4) b.push_back(0);
    }
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// Plain BMP rows of palette indices (given top row first), stored bottom-up, padded to 4 bytes.
Bytes PackIndexRows(int w, int h, int bpp, const std::vector<int>& index) {
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    Bytes bits;
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const size_t bit = static_cast<size_t>(x) * bpp;
            row[bit / 8] |= static_cast<unsigned char>(index[static_cast<size_t>(y) * w + x] << (8 - bpp - bit % 8));
        }
        bits.insert(bits.end(), row.begin(), row.end());
    }
    return bits;
}

// The expected RGBA of palette indices (top row first): an index past the palette, or -1 for a
// pixel the data skips, is opaque black.
std::vector<unsigned char> Expected(const std::vector<uint32_t>& palette, const std::vector<int>& index) {
    std::vector<unsigned char> rgba;
    for (int i : index) {
        const uint32_t c = i >= 0 && static_cast<size_t>(i) < palette.size() ? palette[static_cast<size_t>(i)] : 0;
        rgba.insert(rgba.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c), 255});
    }
    return rgba;
}

std::vector<uint32_t> Greys(int n) {
    std::vector<uint32_t> palette;
    for (int i = 0; i < n; ++i) palette.push_back(0x010101u * static_cast<uint32_t>(i) ^ 0x402000u);
    return palette;
}

}  // namespace

// Palette BMPs as writers make them: the OS/2 header with 3-byte entries, short palettes whose
// unused indices show black, 4-bit rows, and run-length rows (RLE8, RLE4) with absolute runs,
// deltas, ends of line and runs past the row's end.
TEST(PictureDecode, PaletteBmpsDecodeEveryLayout) {
    const std::vector<int> four = {0, 1, 254, 255, 3, 2, 1, 0};  // 4 x 2, top row first
    const std::vector<int> bits1 = {1, 0, 0, 1, 1, 1, 0, 1, 0};  // 9 x 1
    const std::vector<int> nibbles = {15, 0, 7, 1, 9, 14};       // 3 x 2
    // 4 x 3, bottom row first in the data: a run of 2 then an absolute run of 3 (cut at the
    // row's end), an end of line; a run of 200 (cut); a delta of (1, 1) past the middle row's
    // end of line into the top row at x = 1, a run of 2, then the end of the picture.
    const Bytes rle8 = {2, 5, 0, 3, 6, 7, 8, 0, 0, 0, 200, 9, 0, 0, 0, 2, 1, 0, 2, 4, 0, 1};
    const std::vector<int> rle8Pixels = {-1, 4, 4, -1, 9, 9, 9, 9, 5, 5, 6, 7};
    // 5 x 2 at 4 bits: a run of 5 alternating 1 and 2; an end of line; an absolute run of 3
    // nibbles (4, 5, 6: two bytes, padded to a 16-bit boundary as they are), a run of 3 of 7,
    // the end of the picture.
    const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x45, 0x60, 3, 0x77, 0, 1};
    const std::vector<int> rle4Pixels = {4, 5, 6, 7, 7, 1, 2, 1, 2, 1};
    struct Case {
        const char* name;
        Bytes file;
        int w, h;
        std::vector<unsigned char> rgba;
    } cases[] = {
        {"os/2 header, 8 bits", MakeBmpIndexed(12, 4, 2, 8, 0, 0, Greys(256), PackIndexRows(4, 2, 8, four)), 4, 2,
         Expected(Greys(256), four)},
        {"os/2 header, 1 bit", MakeBmpIndexed(12, 9, 1, 1, 0, 0, {0x102030, 0xA0B0C0}, PackIndexRows(9, 1, 1, bits1)),
         9, 1, Expected({0x102030, 0xA0B0C0}, bits1)},
        {"4 bits", MakeBmpIndexed(40, 3, 2, 4, 0, 0, Greys(16), PackIndexRows(3, 2, 4, nibbles)), 3, 2,
         Expected(Greys(16), nibbles)},
        {"8 bits, palette of 4 (clrUsed)", MakeBmpIndexed(40, 4, 2, 8, 0, 4, Greys(4), PackIndexRows(4, 2, 8, four)),
         4, 2, Expected(Greys(4), four)},
        {"v5 header, 8 bits", MakeBmpIndexed(124, 4, 2, 8, 0, 0, Greys(256), PackIndexRows(4, 2, 8, four)), 4, 2,
         Expected(Greys(256), four)},
        {"rle8", MakeBmpIndexed(40, 4, 3, 8, 1, 0, Greys(16), rle8), 4, 3, Expected(Greys(16), rle8Pixels)},
        {"rle4", MakeBmpIndexed(40, 5, 2, 4, 2, 0, Greys(16), rle4), 5, 2, Expected(Greys(16), rle4Pixels)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        EXPECT_EQ(d.rgba, c.rgba);
    }
}

// Run-length data that is cut short, runs past its file, or is stored top-down fails; data that
// runs on past the picture's last row is ignored.
TEST(PictureDecode, BrokenRunLengthBmpsFail) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
    } cases[] = {
        {"rows end before the picture", MakeBmpIndexed(40, 4, 3, 8, 1, 0, Greys(4), {4, 1, 0, 0, 4, 2}), false},
        {"absolute run past the file", MakeBmpIndexed(40, 4, 1, 8, 1, 0, Greys(4), {0, 4, 1, 2}), false},
        {"delta cut short", MakeBmpIndexed(40, 4, 1, 8, 1, 0, Greys(4), {0, 2, 1}), false},
        {"top-down", MakeBmpIndexed(40, 4, -1, 8, 1, 0, Greys(4), {4, 1, 0, 1}), false},
        {"rle8 at 4 bits", MakeBmpIndexed(40, 4, 1, 4, 1, 0, Greys(4), {4, 1, 0, 1}), false},
        {"runs past the last row", MakeBmpIndexed(40, 2, 1, 8, 1, 0, Greys(4), {2, 1, 0, 0, 9, 3, 0, 2, 5, 5}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.file).ok, c.ok);
    }
}

// A run-length BMP of a few bytes that names the largest picture is refused before the picture
// is allocated.
TEST(PictureDecode, DenseRunLengthBmpFailsWithoutBigAllocations) {
    const Bytes file = MakeBmpIndexed(40, 4096, 4096, 8, 1, 0, Greys(4), {0, 1});
    int grown = PeakGrowthMiB([&file] {
        int w = 0, h = 0;
        std::vector<unsigned char> rgba;
        return DecodePictureMemory(file.data(), file.size(), &w, &h, &rgba);
    });
    EXPECT_GE(grown, 0) << "accepted, or the decoding process died";
    EXPECT_LT(grown, 32) << "MiB of peak growth";
}

// Small files whose headers name a large picture within the caps, and whose data then runs out,
// fail before the picture's memory is taken: a file cannot hold more pixels than its compressed
// data can expand to.
TEST(PictureDecode, ShortFilesNamingBigPicturesFailWithoutBigAllocations) {
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"png 4096x4096", PngClaiming(4096, 4096)},
        {"png 16384x1024", PngClaiming(16384, 1024)},
        {"jpeg 4096x4096", JpegClaiming(4096, 4096)},
        {"progressive jpeg 4096x4096", JpegClaiming(4096, 4096, true)},
        {"progressive jpeg 16384x1024", JpegClaiming(16384, 1024, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSmallPeakGrowth(c.file);
    }
}

namespace {

// libjpeg's own one-pass decoding of a JPEG into RGBA.
Bytes OnePassJpeg(const Bytes& file, int* w, int* h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *w = static_cast<int>(d.output_width);
    *h = static_cast<int>(d.output_height);
    Bytes row(static_cast<size_t>(*w) * 3), rgba;
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < *w; ++x) rgba.insert(rgba.end(), {row[x * 3], row[x * 3 + 1], row[x * 3 + 2], 255});
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgba;
}

}  // namespace

// JPEGs of several scans (progressive, subsampled or not, and sequential with one scan per
// component) decode to exactly the pixels of libjpeg's one-pass decoding.
TEST(PictureDecode, JpegsOfManyScansDecodeAsInOnePass) {
    const int w = 37, h = 29;
    const Bytes rgb = testimg::Pattern(w, h, [](int x, int y, unsigned char* p) {
        p[0] = static_cast<unsigned char>(x * 7);
        p[1] = static_cast<unsigned char>(y * 9);
        p[2] = static_cast<unsigned char>((x * y) & 0xFF);
    });
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"progressive", testimg::MakeJpeg(w, h, rgb, true)},
        {"progressive, subsampled, quality 60",
         testimg::CompressJpeg(w, h, rgb, 3, JCS_RGB, [](jpeg_compress_struct& c) {
             jpeg_set_quality(&c, 60, TRUE);
             jpeg_simple_progression(&c);
         })},
        {"one scan per component", JpegScanPerComponent(w, h, rgb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ow = 0, oh = 0;
        const Bytes want = OnePassJpeg(c.file, &ow, &oh);
        Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, ow);
        EXPECT_EQ(d.h, oh);
        EXPECT_EQ(d.rgba, want);
    }
}

namespace {

// A 32-bit true-colour TGA of one row, top-down, with the descriptor's alpha bits as given.
Bytes Tga32(const std::vector<std::vector<int>>& rgbaPixels, int alphaBits) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    testimg::Put16(b, static_cast<uint32_t>(rgbaPixels.size()));
    testimg::Put16(b, 1);
    b.push_back(32);
    b.push_back(static_cast<unsigned char>(0x20 | alphaBits));
    for (const std::vector<int>& p : rgbaPixels)
        b.insert(b.end(), {static_cast<unsigned char>(p[2]), static_cast<unsigned char>(p[1]),
                           static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[3])});
    return b;
}

}  // namespace

// A 32-bit TGA that gives its pixels no alpha bits and leaves every fourth byte 0 is opaque;
// alpha it does carry (in alpha bits, or in bytes that are not all 0) is kept.
TEST(PictureDecode, TgaAlphaFollowsItsAlphaBits) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int> alphas;
    } cases[] = {
        {"no alpha bits, fourth bytes 0", Tga32({{10, 20, 30, 0}, {40, 50, 60, 0}}, 0), {255, 255}},
        {"8 alpha bits, transparent", Tga32({{10, 20, 30, 0}, {40, 50, 60, 0}}, 8), {0, 0}},
        {"8 alpha bits, mixed", Tga32({{10, 20, 30, 0}, {40, 50, 60, 128}}, 8), {0, 128}},
        {"no alpha bits, fourth bytes mixed", Tga32({{10, 20, 30, 0}, {40, 50, 60, 200}}, 0), {0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.w, 2);
        EXPECT_EQ(At(d, 0, 0), (std::vector<int>{10, 20, 30, c.alphas[0]}));
        EXPECT_EQ(At(d, 1, 0), (std::vector<int>{40, 50, 60, c.alphas[1]}));
    }
}
