// Memory device contexts and device-independent bitmap sections, in plain memory: 32-bit
// blue-green-red-x pixels, bottom-up rows for a positive height.
#include <cstdlib>
#include <set>

#include "picture.h"
#include "platform_internal.h"

namespace {

// Largest bitmap section made, in pixels (1 GiB of 32-bit pixels).
constexpr int64_t kMaxBitmapPixels = 268435456;

// The memory DCs and bitmaps of the process. Live ones are listed, so that stale or foreign
// handles are refused, not freed.
struct GdiTables {
    unsigned char stockPixel[4] = {0, 0, 0, 0};
    GdiObject stockBitmap{1, 1, stockPixel};  // what a new memory DC holds; never deleted
    std::set<DeviceContext*> memoryDCs;
    std::set<GdiObject*> bitmaps;
};

GdiTables& Gdi() {
    static GdiTables tables;
    return tables;
}

std::set<DeviceContext*>& MemoryDCs() { return Gdi().memoryDCs; }
std::set<GdiObject*>& Bitmaps() { return Gdi().bitmaps; }

// True when a live memory DC has the bitmap selected.
bool IsSelectedAnywhere(GdiObject* bm) {
    for (DeviceContext* dc : MemoryDCs()) {
        if (dc->selected == bm) return true;
    }
    return false;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
    DeviceContext* dc = new DeviceContext();
    dc->kind = DeviceContext::Kind::Memory;
    dc->selected = &Gdi().stockBitmap;
    MemoryDCs().insert(dc);
    return dc;
}

BOOL DeleteDC(HDC hdc) {
    auto it = MemoryDCs().find(hdc);
    if (it == MemoryDCs().end()) return FALSE;
    MemoryDCs().erase(it);
    delete hdc;
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    if (index == LOGPIXELSX || index == LOGPIXELSY) return 96;
    return 0;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD) {
    if (ppvBits) *ppvBits = nullptr;
    if (!pbmi || usage != DIB_RGB_COLORS || hSection) return nullptr;
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 ||
        h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0)
        return nullptr;
    const int64_t w = h.biWidth;
    const int64_t rows = h.biHeight > 0 ? int64_t(h.biHeight) : -int64_t(h.biHeight);
    if (w > kMaxBitmapPixels || rows > kMaxBitmapPixels || w * rows > kMaxBitmapPixels) return nullptr;
    void* bits = std::calloc(static_cast<size_t>(w * rows), 4);
    if (!bits) return nullptr;
    GdiObject* bm = new GdiObject();
    bm->width = static_cast<int>(w);
    bm->height = static_cast<int>(h.biHeight);
    bm->bits = static_cast<unsigned char*>(bits);
    Bitmaps().insert(bm);
    if (ppvBits) *ppvBits = bits;
    return bm;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    if (MemoryDCs().count(hdc) == 0) return nullptr;
    if (h != &Gdi().stockBitmap && Bitmaps().count(h) == 0) return nullptr;
    // A bitmap can be selected into one memory DC at a time.
    if (h != &Gdi().stockBitmap && hdc->selected != h && IsSelectedAnywhere(h)) return nullptr;
    GdiObject* previous = hdc->selected;
    hdc->selected = h;
    return previous;
}

BOOL DeleteObject(HGDIOBJ h) {
    auto it = Bitmaps().find(h);
    if (it == Bitmaps().end()) return FALSE;
    if (IsSelectedAnywhere(h)) return FALSE;
    Bitmaps().erase(it);
    std::free(h->bits);
    delete h;
    return TRUE;
}
