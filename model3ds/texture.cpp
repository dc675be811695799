// Texture loading: an image named by a material becomes a mip-mapped RGBA texture whose pure
// black texels are transparent.
#include "model3ds/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "platform/wingl.h"

int TextureSideForPictureSide(int size, int maxSize) {
    if (size <= 0 || maxSize <= 0) return 0;
    if (size > maxSize) return maxSize;
    int side = static_cast<int>(std::pow(2.0, std::floor(std::log(static_cast<double>(size)) /
                                                          std::log(2.0) + 0.5)));
    return side > maxSize ? maxSize : side;
}

const char* TextureNameInFolder(const char* fileName) {
    if (!fileName) return nullptr;
    const char* name = fileName;
    for (const char* p = fileName; *p; ++p) {
        // A code page 936 lead byte and its trail byte are one character: a trail byte of 0x5C
        // is part of that character, not a backslash.
        const unsigned char c = static_cast<unsigned char>(*p);
        const unsigned char next = static_cast<unsigned char>(p[1]);
        if (c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
            ++p;
            continue;
        }
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    }
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return nullptr;
    return name;
}

namespace {

// Everything a texture load holds, released in reverse order of creation whatever happens.
struct TextureLoadResources {
    IPicture* picture = nullptr;
    HDC screenDC = nullptr;
    HDC memoryDC = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

    ~TextureLoadResources() {
        if (memoryDC && previous) SelectObject(memoryDC, previous);
        if (bitmap) DeleteObject(bitmap);
        if (memoryDC) DeleteDC(memoryDC);
        if (screenDC) ReleaseDC(nullptr, screenDC);
        if (picture) picture->Release();
    }
};

}  // namespace

bool C3dsModel::LoadTexture(const char* fileName, uint32_t& slot) {
    if (!fileName || !*fileName) return false;
    // Names that are URLs fail: nothing is fetched from the network.
    if (std::strstr(fileName, "http://")) return false;
    // Without a current rendering context (the inspector without a display, the fuzzer) no GL
    // call may be made.
    if (!wglGetCurrentContext()) return false;
    // Only the 3DS folder is searched: a name with directory parts is taken by its last one.
    const char* name = TextureNameInFolder(fileName);
    if (!name) return false;

    // The path: the model's texture folder (by default the working directory's "3DS"), then
    // the name; longer paths fail.
    char path[MAX_PATH];
    DWORD dirLength = 0;
    const char* folderTail = "\\3DS\\";
    if (m_textureFolder.empty()) {
        dirLength = GetCurrentDirectoryA(MAX_PATH, path);
        if (dirLength == 0 || dirLength >= MAX_PATH) return false;
    } else {
        if (m_textureFolder.size() >= MAX_PATH) return false;
        std::strcpy(path, m_textureFolder.c_str());
        dirLength = static_cast<DWORD>(m_textureFolder.size());
        folderTail = "\\";
    }
    if (dirLength + std::strlen(folderTail) + std::strlen(name) >= MAX_PATH) return false;
    std::strcat(path, folderTail);
    std::strcat(path, name);

    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0) return false;

    TextureLoadResources res;
    if (FAILED(OleLoadPicturePath(widePath, nullptr, 0, 0, IID_IPicture,
                                  reinterpret_cast<void**>(&res.picture))) ||
        !res.picture)
        return false;

    res.screenDC = GetDC(nullptr);
    res.memoryDC = CreateCompatibleDC(res.screenDC);
    if (!res.memoryDC) return false;

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);

    OLE_XSIZE_HIMETRIC himetricWidth = 0;
    OLE_YSIZE_HIMETRIC himetricHeight = 0;
    if (FAILED(res.picture->get_Width(&himetricWidth)) ||
        FAILED(res.picture->get_Height(&himetricHeight)))
        return false;
    const int pixelWidth = MulDiv(static_cast<int>(himetricWidth),
                                  GetDeviceCaps(res.memoryDC, LOGPIXELSX), 2540);
    const int pixelHeight = MulDiv(static_cast<int>(himetricHeight),
                                   GetDeviceCaps(res.memoryDC, LOGPIXELSY), 2540);
    const int width = TextureSideForPictureSide(pixelWidth, maxSize);
    const int height = TextureSideForPictureSide(pixelHeight, maxSize);
    if (width <= 0 || height <= 0) return false;

    // A 32-bit bottom-up bitmap section of the texture size.
    BITMAPINFO bmi;
    std::memset(&bmi, 0, sizeof bmi);
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    res.bitmap = CreateDIBSection(res.memoryDC, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!res.bitmap || !bits) return false;
    res.previous = SelectObject(res.memoryDC, res.bitmap);
    if (!res.previous) return false;

    // Upright and stretched to the whole bitmap: its first row is the picture's bottom row.
    if (FAILED(res.picture->Render(res.memoryDC, 0, 0, width, height, 0, himetricHeight,
                                   himetricWidth, -himetricHeight, nullptr)))
        return false;

    // Blue-green-red to red-green-blue; pure black becomes fully transparent.
    unsigned char* p = static_cast<unsigned char*>(bits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i, p += 4) {
        unsigned char blue = p[0];
        p[0] = p[2];
        p[2] = blue;
        p[3] = (p[0] == 0 && p[1] == 0 && p[2] == 0) ? 0 : 255;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return false;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          bits) != 0) {
        // The texture has no image: it is dropped and the slot keeps what it held.
        glDeleteTextures(1, &texture);
        return false;
    }
    slot = texture;
    return true;
}
