// Picture decoding from memory (DecodePicture, which texture loading uses on the bytes it has
// read), the picture object IPicture made from pixels or by OleLoadPicturePath from a path,
// memory device contexts and device-independent bitmaps, code-page conversion to UTF-16 and
// MulDiv. Pictures are decoded by libjpeg-turbo (JPEG), libpng (PNG), the loader's own BMP
// palette decoder (1, 4 and 8 bits, plain or run-length rows) and stb_image (other BMPs, TGA)
// after their header's dimensions pass a size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wintypes.h"

typedef int32_t HRESULT;
typedef unsigned long ULONG;
typedef void* HANDLE;
typedef const WCHAR* LPCOLESTR;
typedef DWORD OLE_COLOR;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

#define S_OK ((HRESULT)0)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002L)
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Interface identifiers.
struct IID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef const IID& REFIID;
bool operator==(const IID& a, const IID& b);
extern const IID IID_IPicture;

// Limits for untrusted pictures: a file larger than this is not read, and a header asking for
// more pixels than this is refused before any pixel buffer is allocated.
constexpr size_t kMaxPictureFileBytes = 64u * 1024u * 1024u;
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = 16777216;

// A decoded picture. Sizes are in HIMETRIC units (0.01 mm) at 96 logical pixels per inch.
class IPicture {
public:
    ULONG AddRef();
    ULONG Release();
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* pWidth);
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* pHeight);
    // Stretches the source rectangle (HIMETRIC, y growing upwards from the picture's bottom
    // edge; a negative cySrc walks downwards) onto the destination rectangle of the bitmap
    // selected into the memory DC hdc. pRcWBounds is ignored (metafiles only).
    HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                   OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                   LPCRECT pRcWBounds);

    // Pixel size and the decoded pixels (RGBA, 8 bits each, top row first).
    int PixelWidth() const { return m_width; }
    int PixelHeight() const { return m_height; }
    const std::vector<unsigned char>& Pixels() const { return m_rgba; }

private:
    friend HRESULT CreatePictureFromPixels(int width, int height, std::vector<unsigned char>&& rgba,
                                           IPicture** ppPicture);
    IPicture() = default;
    ~IPicture() = default;
    ULONG m_refs = 1;
    int m_width = 0;
    int m_height = 0;
    std::vector<unsigned char> m_rgba;
};

// True when the name is a URL ("scheme://..." anywhere in it): pictures come from local files
// only, never from the network, so such names are refused.
bool PictureNameIsUrl(const char* name);
// Loads a picture file (a Windows-style path, resolved case-insensitively) and returns it as
// IPicture in *ppvRet. URLs are refused: nothing is fetched from the network.
HRESULT OleLoadPicturePath(LPCOLESTR szURLorPath, void* punkCaller, DWORD dwReserved,
                           OLE_COLOR clrReserved, REFIID riid, void** ppvRet);
// Wraps decoded RGBA pixels (top row first, width*height*4 bytes) in a new picture.
HRESULT CreatePictureFromPixels(int width, int height, std::vector<unsigned char>&& rgba,
                                IPicture** ppPicture);

// Decodes a JPEG, PNG, BMP or TGA image held in memory (format told by its content) into RGBA
// pixels, top row first. False for anything that is not a whole, acceptable image.
bool DecodePictureMemory(const unsigned char* data, size_t size, int* w, int* h,
                         std::vector<unsigned char>* rgba);

// Why a picture file did or did not become pixels.
enum class PictureStatus { Ok, Unreadable, NotPicture, TooLarge };

// DecodePictureMemory with the reason of a failure: TooLarge for a file or a header beyond the
// caps, NotPicture for anything else that does not decode. *tooLarge mirrors TooLarge.
PictureStatus DecodePicture(const unsigned char* data, size_t size, int* w, int* h,
                            std::vector<unsigned char>* rgba, bool* tooLarge = nullptr);

// Reads a whole picture file of the given size from an open descriptor, with one bounded
// buffer: TooLarge beyond kMaxPictureFileBytes (nothing is read), NotPicture when empty.
PictureStatus ReadPictureDescriptor(int fd, int64_t size, std::vector<unsigned char>* data);

#ifndef CP_UTF8
#define CP_UTF8 65001
#endif
#define MB_ERR_INVALID_CHARS 0x00000008

// Converts a narrow string of the code page (CP_ACP: 936) to UTF-16. cbMultiByte -1 means
// zero-terminated (the terminator is converted too); cchWideChar 0 asks for the size needed.
// Returns the number of UTF-16 units written (or needed), 0 on failure.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar);
// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---- Memory device contexts and device-independent bitmaps ----

// The documented 40-byte layout: its signed fields are 32 bits wide (LONG is wider here).
struct BITMAPINFOHEADER {
    DWORD biSize;
    int32_t biWidth;
    int32_t biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap header layout");

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A memory DC compatible with hdc (NULL, a window's or the screen's DC); it starts with a 1x1
// stock bitmap selected.
HDC CreateCompatibleDC(HDC hdc);
// Deletes a memory DC made by CreateCompatibleDC; FALSE for any other handle.
BOOL DeleteDC(HDC hdc);
// LOGPIXELSX and LOGPIXELSY are 96 for every DC; other indices give 0.
int GetDeviceCaps(HDC hdc, int index);
// A 32-bit BI_RGB bitmap section (bottom-up rows for a positive height), zero-filled; *ppvBits
// receives its pixels. Other formats, file mappings and oversized bitmaps give NULL.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                         HANDLE hSection, DWORD offset);
// Selects a bitmap into a memory DC; returns the one it replaces, NULL on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// Deletes a bitmap; FALSE for a stock object, a bitmap still selected into a DC or an unknown one.
BOOL DeleteObject(HGDIOBJ h);
