// IPicture sizes and Render into memory-DC bitmaps (row order, flipped sources, filtering,
// transparency), the GDI bitmap calls, OleLoadPicturePath on files, MulDiv and
// MultiByteToWideChar.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "picture_test_images.h"
#include "platform/picture.h"
#include "temp_workdir.h"

namespace {

// A picture made from RGBA pixels, top row first.
IPicture* MakePicture(int w, int h, std::vector<unsigned char> rgba) {
    IPicture* pic = nullptr;
    EXPECT_EQ(CreatePictureFromPixels(w, h, std::move(rgba), &pic), S_OK);
    return pic;
}

// An opaque picture from RGB pixels.
IPicture* MakePictureRgb(int w, int h, const testimg::Bytes& rgb) {
    std::vector<unsigned char> rgba;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    return MakePicture(w, h, std::move(rgba));
}

// A memory DC with a 32-bit bitmap selected; height > 0 is bottom-up.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    unsigned char* bits = nullptr;
    int w, h;
    Canvas(int width, int height) : w(width), h(height < 0 ? -height : height) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = 40;
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<unsigned char*>(p);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Red, green, blue of the pixel in memory row `row` (row 0 first in memory).
    std::vector<int> Rgb(int x, int row) const {
        const unsigned char* p = bits + (static_cast<size_t>(row) * w + x) * 4;
        return {p[2], p[1], p[0]};
    }
};

// Renders the whole picture the way texture loading does: upright, stretched to the canvas.
HRESULT RenderUpright(IPicture* pic, const Canvas& c) {
    OLE_XSIZE_HIMETRIC hw = 0;
    OLE_YSIZE_HIMETRIC hh = 0;
    pic->get_Width(&hw);
    pic->get_Height(&hh);
    return pic->Render(c.dc, 0, 0, c.w, c.h, 0, hh, hw, -hh, nullptr);
}

const std::vector<int> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

}  // namespace

// Sizes are HIMETRIC at 96 pixels per inch, and MulDiv with 96/2540 gives the pixels back.
TEST(PictureRender, HimetricSizesRoundTripToPixels) {
    for (int px : {1, 2, 64, 90, 91, 100, 181, 182, 1000, 4097, 16384}) {
        IPicture* pic = MakePicture(px, 1, std::vector<unsigned char>(static_cast<size_t>(px) * 4, 0));
        ASSERT_NE(pic, nullptr);
        OLE_XSIZE_HIMETRIC hw = 0;
        OLE_YSIZE_HIMETRIC hh = 0;
        ASSERT_EQ(pic->get_Width(&hw), S_OK);
        ASSERT_EQ(pic->get_Height(&hh), S_OK);
        EXPECT_EQ(hw, static_cast<LONG>(std::lround(px * 2540.0 / 96.0))) << px;
        EXPECT_EQ(MulDiv(hw, 96, 2540), px);
        EXPECT_EQ(MulDiv(hh, 96, 2540), 1);
        EXPECT_EQ(pic->Release(), 0u);
    }
}

// The upright render into a bottom-up bitmap puts the picture's bottom row first in memory; a
// top-down bitmap holds it top row first; an unflipped source rectangle turns it upside down.
TEST(PictureRender, RowOrderFollowsBitmapAndSourceDirection) {
    IPicture* pic = MakePictureRgb(2, 2, testimg::Quadrants(2, 2));
    {
        SCOPED_TRACE("bottom-up, upright");
        Canvas c(2, 2);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        EXPECT_EQ(c.Rgb(0, 0), kBlue);
        EXPECT_EQ(c.Rgb(1, 0), kWhite);
        EXPECT_EQ(c.Rgb(0, 1), kRed);
        EXPECT_EQ(c.Rgb(1, 1), kGreen);
    }
    {
        SCOPED_TRACE("top-down, upright");
        Canvas c(2, -2);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        EXPECT_EQ(c.Rgb(0, 0), kRed);
        EXPECT_EQ(c.Rgb(1, 1), kWhite);
    }
    {
        SCOPED_TRACE("bottom-up, unflipped source");
        Canvas c(2, 2);
        OLE_XSIZE_HIMETRIC hw = 0;
        OLE_YSIZE_HIMETRIC hh = 0;
        pic->get_Width(&hw);
        pic->get_Height(&hh);
        ASSERT_EQ(pic->Render(c.dc, 0, 0, 2, 2, 0, 0, hw, hh, nullptr), S_OK);
        EXPECT_EQ(c.Rgb(0, 0), kRed);
        EXPECT_EQ(c.Rgb(1, 1), kWhite);
    }
    {
        SCOPED_TRACE("mirrored source");
        Canvas c(2, 2);
        OLE_XSIZE_HIMETRIC hw = 0;
        OLE_YSIZE_HIMETRIC hh = 0;
        pic->get_Width(&hw);
        pic->get_Height(&hh);
        ASSERT_EQ(pic->Render(c.dc, 0, 0, 2, 2, hw, hh, -hw, -hh, nullptr), S_OK);
        EXPECT_EQ(c.Rgb(0, 0), kWhite);
        EXPECT_EQ(c.Rgb(1, 1), kRed);
    }
    pic->Release();
}

// Stretching filters: shrinking averages the covered area, enlarging interpolates between
// neighbours, and each block of a stretched picture keeps its colour inside.
TEST(PictureRender, StretchingFiltersAreaAndBilinear) {
    {
        SCOPED_TRACE("4x4 checker of 2x2 cells shrunk to 1x1: the average");
        IPicture* pic = MakePictureRgb(4, 4, testimg::Pattern(4, 4, [](int x, int y, unsigned char* p) {
            unsigned char v = ((x / 2 + y / 2) % 2) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
        }));
        Canvas c(1, 1);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        for (int v : c.Rgb(0, 0)) EXPECT_NEAR(v, 128, 1);
        pic->Release();
    }
    {
        SCOPED_TRACE("3 columns shrunk to 2: each output covers one and a half inputs");
        IPicture* pic = MakePictureRgb(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180});
        Canvas c(2, 1);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        EXPECT_NEAR(c.Rgb(0, 0)[0], 30, 1);   // (0 * 1 + 90 * 0.5) / 1.5
        EXPECT_NEAR(c.Rgb(1, 0)[0], 150, 1);  // (90 * 0.5 + 180 * 1) / 1.5
        pic->Release();
    }
    {
        SCOPED_TRACE("2 columns enlarged to 8: a ramp between the two, ends held");
        IPicture* pic = MakePictureRgb(2, 1, {0, 0, 0, 200, 200, 200});
        Canvas c(8, 1);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        std::vector<int> row;
        for (int x = 0; x < 8; ++x) row.push_back(c.Rgb(x, 0)[0]);
        EXPECT_EQ(row.front(), 0);
        EXPECT_EQ(row.back(), 200);
        for (int x = 1; x < 8; ++x) EXPECT_GE(row[x], row[x - 1]) << x;
        EXPECT_NEAR(row[3], 75, 1);  // centre of output 3 lies 3/8 of the way from input 0 to 1
        EXPECT_NEAR(row[4], 125, 1);
        pic->Release();
    }
    {
        SCOPED_TRACE("100x90 quadrants stretched to 128x64 keep their colours inside");
        IPicture* pic = MakePictureRgb(100, 90, testimg::Quadrants(100, 90));
        Canvas c(128, 64);
        ASSERT_EQ(RenderUpright(pic, c), S_OK);
        // Memory row 0 is the bottom: blue then white; the last row is red then green.
        EXPECT_EQ(c.Rgb(10, 5), kBlue);
        EXPECT_EQ(c.Rgb(118, 5), kWhite);
        EXPECT_EQ(c.Rgb(10, 58), kRed);
        EXPECT_EQ(c.Rgb(118, 58), kGreen);
        pic->Release();
    }
}

// Transparent picture pixels leave the bitmap's pixels as they were; half-transparent ones blend.
TEST(PictureRender, TransparencyBlendsOverTheBitmap) {
    IPicture* pic = MakePicture(3, 1, {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 128});
    Canvas c(3, 1);
    for (int i = 0; i < 3; ++i) {
        c.bits[i * 4 + 0] = 10;
        c.bits[i * 4 + 1] = 20;
        c.bits[i * 4 + 2] = 30;
    }
    ASSERT_EQ(RenderUpright(pic, c), S_OK);
    EXPECT_EQ(c.Rgb(0, 0), (std::vector<int>{30, 20, 10}));
    EXPECT_EQ(c.Rgb(1, 0), kGreen);
    EXPECT_NEAR(c.Rgb(2, 0)[0], 15, 1);
    EXPECT_NEAR(c.Rgb(2, 0)[2], 128 + 5, 1);
    pic->Release();
}

// Render only writes inside the bitmap and needs a memory DC with a bitmap.
TEST(PictureRender, DestinationIsClippedAndChecked) {
    IPicture* pic = MakePictureRgb(2, 2, testimg::Quadrants(2, 2));
    OLE_XSIZE_HIMETRIC hw = 0;
    OLE_YSIZE_HIMETRIC hh = 0;
    pic->get_Width(&hw);
    pic->get_Height(&hh);
    Canvas c(2, 2);
    // A rectangle hanging over the bitmap's edges (ASan watches the writes).
    EXPECT_EQ(pic->Render(c.dc, -3, -3, 8, 8, 0, hh, hw, -hh, nullptr), S_OK);
    EXPECT_EQ(pic->Render(c.dc, 5, 5, 4, 4, 0, hh, hw, -hh, nullptr), S_OK);
    EXPECT_TRUE(FAILED(pic->Render(nullptr, 0, 0, 2, 2, 0, hh, hw, -hh, nullptr)));
    EXPECT_TRUE(FAILED(pic->Render(c.dc, 0, 0, 0, 2, 0, hh, hw, -hh, nullptr)));
    pic->Release();
}

// The GDI bitmap calls: only 32-bit BI_RGB sections, zero-filled; a selected bitmap cannot be
// deleted; stale and foreign handles are refused.
TEST(PictureGdi, BitmapSectionsAndSelection) {
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 96);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {40, 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 3 * 2 * 4; ++i) EXPECT_EQ(static_cast<unsigned char*>(bits)[i], 0);

    struct Bad {
        const char* what;
        BITMAPINFOHEADER h;
    } bad[] = {
        {"24-bit", {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"compressed", {40, 3, 2, 1, 32, 3, 0, 0, 0, 0, 0}},
        {"zero width", {40, 0, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
        {"zero height", {40, 3, 0, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
        {"two planes", {40, 3, 2, 2, 32, BI_RGB, 0, 0, 0, 0, 0}},
        {"short header", {12, 3, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
        {"huge", {40, 1 << 20, 1 << 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
    };
    for (const Bad& b : bad) {
        BITMAPINFO info{};
        info.bmiHeader = b.h;
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0), nullptr) << b.what;
        EXPECT_EQ(p, nullptr) << b.what;
    }

    HGDIOBJ stock = SelectObject(dc, bm);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(DeleteObject(stock), FALSE) << "the stock bitmap";
    EXPECT_EQ(DeleteObject(bm), FALSE) << "still selected";
    HDC other = CreateCompatibleDC(dc);
    EXPECT_EQ(SelectObject(other, bm), nullptr) << "selected into another DC";
    EXPECT_EQ(SelectObject(dc, stock), bm);
    EXPECT_EQ(DeleteObject(bm), TRUE);
    EXPECT_EQ(DeleteObject(bm), FALSE) << "already deleted";
    EXPECT_EQ(SelectObject(dc, bm), nullptr) << "deleted bitmap";
    EXPECT_EQ(DeleteDC(other), TRUE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
    EXPECT_EQ(DeleteDC(dc), FALSE) << "already deleted";
    EXPECT_EQ(DeleteDC(nullptr), FALSE);
}

TEST(PictureConversions, MulDivRoundsAndRefuses) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {2646, 96, 2540, 100},      // HIMETRIC back to pixels
        {100, 2540, 96, 2646},      // 2645.83
        {3, 1, 2, 2},               // 1.5 rounds away from zero
        {-3, 1, 2, -2},
        {5, 1, 4, 1},               // 1.25
        {7, -1, 4, -2},             // -1.75
        {1, 1, 0, -1},              // no denominator
        {0x7FFFFFFF, 2, 1, -1},     // does not fit
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},  // 64-bit intermediate
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PictureConversions, MultiByteToWideCharFromCodePage936) {
    WCHAR out[16];
    // "选择" in code page 936, terminator included.
    const char* gbk = "\xd1\xa1\xd4\xf1";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, nullptr, 0), 3);
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, out, 16), 3);
    EXPECT_EQ(out[0], 0x9009);
    EXPECT_EQ(out[1], 0x62E9);
    EXPECT_EQ(out[2], 0);
    // An explicit length converts no terminator.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "C:\\a", 4, out, 16), 4);
    EXPECT_EQ(out[2], u'\\');
    // Too small a buffer fails; so do empty input and unknown code pages.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, -1, out, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, gbk, 0, out, 16), 0);
    EXPECT_EQ(MultiByteToWideChar(1234, 0, gbk, -1, out, 16), 0);
    // An invalid lead byte at the end becomes U+FFFD, or fails when asked to.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x81", 2, out, 16), 2);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0xFFFD);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\x81", 2, out, 16), 0);
}

namespace {

// A working directory with a 3DS folder holding one PNG.
class PictureFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::make_unique<TempWorkDir>("picture_file");
        ASSERT_TRUE(m_dir->ok());
        m_root = m_dir->path();
        ASSERT_EQ(mkdir("3DS", 0755), 0);
        ASSERT_TRUE(testimg::WriteFile("3DS/tex.png", testimg::MakePngRgb(5, 3, testimg::Quadrants(5, 3))));
        ASSERT_TRUE(testimg::WriteFile("3DS/broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3}));
        // A name with a character beyond the basic plane (U+1F600) and one with a CJK character.
        ASSERT_TRUE(testimg::WriteFile("3DS/\xF0\x9F\x98\x80.png", testimg::MakePngRgb(5, 3, testimg::Quadrants(5, 3))));
        ASSERT_TRUE(testimg::WriteFile("3DS/\xE6\x9C\xA8.png", testimg::MakePngRgb(5, 3, testimg::Quadrants(5, 3))));
    }
    void TearDown() override { m_dir.reset(); }
    // Loads a picture through the UTF-16 path.
    static HRESULT Load(const std::u16string& path, IPicture** pic, const IID& iid = IID_IPicture) {
        return OleLoadPicturePath(path.c_str(), nullptr, 0, 0, iid, reinterpret_cast<void**>(pic));
    }
    std::unique_ptr<TempWorkDir> m_dir;
    std::string m_root;
};

}  // namespace

TEST_F(PictureFileTest, LoadsFilesCaseInsensitivelyAndRefusesTheRest) {
    IPicture* pic = nullptr;
    ASSERT_EQ(Load(u"3ds\\TEX.PNG", &pic), S_OK);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->PixelWidth(), 5);
    EXPECT_EQ(pic->PixelHeight(), 3);
    OLE_XSIZE_HIMETRIC hw = 0;
    pic->get_Width(&hw);
    EXPECT_EQ(hw, MulDiv(5, 2540, 96));
    pic->AddRef();
    EXPECT_EQ(pic->Release(), 1u);
    EXPECT_EQ(pic->Release(), 0u);

    struct Bad {
        std::u16string path;
        HRESULT expected;
    } bad[] = {
        {u"3DS\\absent.png", STG_E_FILENOTFOUND},
        {u"3DS", STG_E_FILENOTFOUND},
        {u"3DS\\broken.png", CTL_E_INVALIDPICTURE},
        {u"http://127.0.0.1:1/3DS/tex.png", E_FAIL},
        {u"", E_INVALIDARG},
        // Unpaired or reversed surrogates are no path.
        {std::u16string(u"3DS\\") + char16_t(0xD83D) + u".png", E_INVALIDARG},
        {std::u16string(u"3DS\\") + char16_t(0xDE00) + char16_t(0xD83D) + u".png", E_INVALIDARG},
        {std::u16string(4097, u'a'), E_INVALIDARG},
    };
    for (const Bad& b : bad) {
        pic = reinterpret_cast<IPicture*>(1);
        EXPECT_EQ(Load(b.path, &pic), b.expected);
        EXPECT_EQ(pic, nullptr);
    }
    // Names beyond ASCII, a surrogate pair among them, reach the file system as UTF-8.
    for (const std::u16string& name : {std::u16string(u"3DS\\\U0001F600.png"), std::u16string(u"3DS\\\u6728.png")}) {
        pic = nullptr;
        EXPECT_EQ(Load(name, &pic), S_OK);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->PixelWidth(), 5);
        pic->Release();
    }
    IID other = IID_IPicture;
    other.Data1 ^= 1;
    EXPECT_EQ(Load(u"3DS\\tex.png", &pic, other), E_NOINTERFACE);
    EXPECT_EQ(OleLoadPicturePath(u"3DS\\tex.png", nullptr, 0, 0, IID_IPicture, nullptr), E_POINTER);
}
