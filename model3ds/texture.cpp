// Texture loading: an image named by a material becomes a mip-mapped RGBA texture whose pure
// black texels are transparent.
#include "model3ds/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"
#include "platform/egl_context.h"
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
    for (const char* p = fileName; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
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
    return LoadTexture(fileName, slot, nullptr);
}

bool LoadTextureWith(const std::string& textureFolder, const char* fileName, const TextureSampler3ds& sampler,
                     uint32_t& slot, TextureReport3ds* report);

namespace {
bool UploadPicture(int pictureWidth, int pictureHeight, std::vector<unsigned char> rgba,
                   const TextureSampler3ds& sampler, uint32_t& slot, TextureReport3ds& out);
}  // namespace

namespace {

// The POSIX form of the folder textures are looked up in: the model's texture folder when set,
// else 3DS under the working directory. Empty when the whole Windows-style path (folder, "\",
// name) would not fit MAX_PATH characters.
std::string TextureFolderPath(const std::string& textureFolder, const char* name) {
    if (textureFolder.empty()) {
        char cwd[MAX_PATH];
        const DWORD dirLength = GetCurrentDirectoryA(MAX_PATH, cwd);
        if (dirLength == 0 || dirLength >= MAX_PATH) return std::string();
        if (dirLength + std::strlen("\\3DS\\") + std::strlen(name) >= MAX_PATH) return std::string();
        char posixCwd[4096];
        if (!getcwd(posixCwd, sizeof posixCwd)) return std::string();
        return ResolveWindowsPath((std::string(posixCwd) + "/3DS").c_str());
    }
    if (textureFolder.size() + 1 + std::strlen(name) >= MAX_PATH) return std::string();
    return ResolveWindowsPath(textureFolder.c_str());
}

TextureState3ds StateOf(PictureStatus status) {
    switch (status) {
    case PictureStatus::Ok: return TextureState3ds::Loaded;
    case PictureStatus::Unreadable: return TextureState3ds::Unreadable;
    case PictureStatus::NotPicture: return TextureState3ds::NotPicture;
    case PictureStatus::TooLarge: return TextureState3ds::TooLarge;
    }
    return TextureState3ds::NotPicture;
}

}  // namespace

bool C3dsModel::LoadTexture(const char* fileName, uint32_t& slot, TextureReport3ds* report) {
    return LoadTextureWith(m_textureFolder, fileName, TextureSampler3ds{}, slot, report);
}

// The picture the material holds itself, or its file; uploaded with the material's sampler.
bool C3dsModel::LoadMaterialTexture(Material3ds& material) {
    if (!material.textureBytes)
        return LoadTextureWith(m_textureFolder, material.textureFile.c_str(), material.sampler, material.texture,
                               &material.textureReport);
    TextureReport3ds& out = material.textureReport;
    out = TextureReport3ds{};
    const std::vector<unsigned char>& bytes = *material.textureBytes;
    out.fileBytes = static_cast<int64_t>(bytes.size());
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<unsigned char> rgba;
    ++out.decodes;
    const PictureStatus status = DecodePicture(bytes.data(), bytes.size(), &pictureWidth, &pictureHeight, &rgba);
    if (status != PictureStatus::Ok) {
        out.state = StateOf(status);
        return false;
    }
    return UploadPicture(pictureWidth, pictureHeight, std::move(rgba), material.sampler, material.texture, out);
}

bool LoadTextureWith(const std::string& textureFolder, const char* fileName, const TextureSampler3ds& sampler,
                     uint32_t& slot, TextureReport3ds* report) {
    TextureReport3ds local;
    TextureReport3ds& out = report ? *report : local;
    out = TextureReport3ds{};
    out.state = TextureState3ds::NotFound;
    if (!fileName || !*fileName) return false;
    // Names that are URLs fail: nothing is fetched from the network.
    if (std::strstr(fileName, "http://")) return false;
    // Only the texture folder is searched: a name with directory parts is taken by its last one.
    const char* name = TextureNameInFolder(fileName);
    if (!name) return false;
    const std::string utf8Name = name;
    const std::string folder = TextureFolderPath(textureFolder, name);
    if (folder.empty()) return false;

    int fd = -1;
    int64_t fileBytes = 0;
    switch (OpenFileInFolder(folder, utf8Name, &fd, &fileBytes)) {
    case FolderLookup::Found: break;
    case FolderLookup::NotFound: return false;
    case FolderLookup::OutsideFolder: out.state = TextureState3ds::OutsideFolder; return false;
    case FolderLookup::NotRegular:
    case FolderLookup::Unreadable: out.state = TextureState3ds::Unreadable; return false;
    }
    out.fileBytes = fileBytes;
    std::vector<unsigned char> data;
    PictureStatus status = ReadPictureDescriptor(fd, fileBytes, &data);
    close(fd);
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<unsigned char> rgba;
    if (status == PictureStatus::Ok) {
        ++out.decodes;
        status = DecodePicture(data.data(), data.size(), &pictureWidth, &pictureHeight, &rgba);
    }
    std::vector<unsigned char>().swap(data);
    if (status != PictureStatus::Ok) {
        out.state = StateOf(status);
        return false;
    }
    return UploadPicture(pictureWidth, pictureHeight, std::move(rgba), sampler, slot, out);
}

namespace {

// A decoded picture into a new mip-mapped texture with the sampler's modes.
bool UploadPicture(int pictureWidth, int pictureHeight, std::vector<unsigned char> rgba,
                   const TextureSampler3ds& sampler, uint32_t& slot, TextureReport3ds& out) {
    out.pictureWidth = pictureWidth;
    out.pictureHeight = pictureHeight;
    // Without a current rendering context (the inspector without a display, the fuzzer) no GL
    // call may be made: the picture is known, but it stays out of the texture table.
    if (!GLContextIsCurrent()) {
        out.state = TextureState3ds::NotUploaded;
        return false;
    }
    out.state = TextureState3ds::UploadFailed;

    TextureLoadResources res;
    if (FAILED(CreatePictureFromPixels(pictureWidth, pictureHeight, std::move(rgba), &res.picture)) ||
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
    out.textureWidth = width;
    out.textureHeight = height;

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
    // By default tiled materials look coordinates up beyond 0..1, and the texture repeats there.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampler.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.wrapT);
    if (gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                          bits) != 0) {
        // The texture has no image: it is dropped and the slot keeps what it held.
        glDeleteTextures(1, &texture);
        return false;
    }
    slot = texture;
    out.state = TextureState3ds::Loaded;
    return true;
}

}  // namespace
