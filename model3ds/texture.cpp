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
    // Names are UTF-8, whose multibyte characters never hold a separator byte.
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

namespace {

// The folder used when a model names none: 3DS under the working directory, where the viewer's
// own model lies.
const char kDefaultModelPath[] = "3DS\\SCENE.3ds";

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

std::string TextureFolderForModel(const char* modelPath) {
    const std::string path = modelPath ? modelPath : "";
    const size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? path.substr(0, 1)
                                                    : path.substr(0, slash);
    const bool absolute = folder[0] == '/' || folder[0] == '\\';
    if (!absolute) {
        // The working directory as the narrow interface gives it must fit the path buffer; the
        // folder is built from its file-system form.
        char narrow[MAX_PATH];
        const DWORD length = GetCurrentDirectoryA(MAX_PATH, narrow);
        if (length == 0 || length >= MAX_PATH) return std::string();
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return std::string();
        folder = folder == "." ? std::string(cwd) : std::string(cwd) + "/" + folder;
    }
    // The folder, a separator and at least one character of a name within MAX_PATH - 1.
    if (folder.size() + 2 >= MAX_PATH) return std::string();
    return folder;
}

TextureFile3ds FindTextureFile(const std::string& folder, const char* fileName) {
    TextureFile3ds out;
    if (!fileName || !*fileName) return out;
    // Names that are URLs fail: nothing is fetched from the network.
    if (PictureNameIsUrl(fileName)) return out;
    // Only the texture folder is searched: a name with directory parts is taken by its last one.
    const char* name = TextureNameInFolder(fileName);
    if (!name) return out;
    const std::string utf8Name = name;
    const std::string windowsFolder = folder.empty() ? TextureFolderForModel(kDefaultModelPath) : folder;
    if (windowsFolder.empty() || windowsFolder.size() + 1 + std::strlen(name) >= MAX_PATH) return out;
    const std::string posixFolder = ResolveWindowsPath(windowsFolder.c_str());
    if (posixFolder.empty()) return out;

    int fd = -1;
    int64_t fileBytes = 0;
    switch (OpenFileInFolder(posixFolder, utf8Name, &fd, &fileBytes)) {
    case FolderLookup::Found: break;
    case FolderLookup::NotFound: return out;
    case FolderLookup::OutsideFolder: out.state = TextureState3ds::OutsideFolder; return out;
    case FolderLookup::NotRegular:
    case FolderLookup::Unreadable: out.state = TextureState3ds::Unreadable; return out;
    }
    out.fileBytes = fileBytes;
    // The file as it is named on disk (the lookup may have matched it ignoring case).
    out.path = ResolveWindowsPath((posixFolder + "/" + utf8Name).c_str());
    out.state = StateOf(ReadPictureDescriptor(fd, fileBytes, &out.bytes));
    close(fd);
    if (out.state != TextureState3ds::Loaded) std::vector<unsigned char>().swap(out.bytes);
    return out;
}

namespace {

// A decoded picture into a new mip-mapped texture with the sampler's modes.
bool UploadPicture(int pictureWidth, int pictureHeight, std::vector<unsigned char> rgba,
                   const TextureSampler3ds& sampler, uint32_t& slot, TextureReport3ds& out);

// Decodes the encoded picture and uploads it.
bool DecodeAndUpload(const std::vector<unsigned char>& bytes, const TextureSampler3ds& sampler, uint32_t& slot,
                     TextureReport3ds& out) {
    int pictureWidth = 0, pictureHeight = 0;
    std::vector<unsigned char> rgba;
    ++out.decodes;
    const PictureStatus status = DecodePicture(bytes.data(), bytes.size(), &pictureWidth, &pictureHeight, &rgba);
    if (status != PictureStatus::Ok) {
        out.state = StateOf(status);
        return false;
    }
    return UploadPicture(pictureWidth, pictureHeight, std::move(rgba), sampler, slot, out);
}

// A texture file looked up in the folder, decoded and uploaded with the sampler.
bool LoadTextureFile(const std::string& folder, const char* fileName, const TextureSampler3ds& sampler, uint32_t& slot,
                     TextureReport3ds& out) {
    out = TextureReport3ds{};
    TextureFile3ds file = FindTextureFile(folder, fileName);
    out.state = file.state;
    out.fileBytes = file.fileBytes;
    if (file.state != TextureState3ds::Loaded) return false;
    const std::vector<unsigned char> bytes = std::move(file.bytes);
    return DecodeAndUpload(bytes, sampler, slot, out);
}

}  // namespace

bool C3dsModel::LoadTexture(const char* fileName, uint32_t& slot, TextureReport3ds* report) {
    TextureReport3ds local;
    return LoadTextureFile(m_textureFolder, fileName, TextureSampler3ds{}, slot, report ? *report : local);
}

// The picture the material holds itself, or its file; uploaded with the material's sampler.
bool C3dsModel::LoadMaterialTexture(Material3ds& material) {
    if (!material.textureBytes)
        return LoadTextureFile(m_textureFolder, material.textureFile.c_str(), material.sampler, material.texture,
                               material.textureReport);
    material.textureReport = TextureReport3ds{};
    material.textureReport.fileBytes = static_cast<int64_t>(material.textureBytes->size());
    return DecodeAndUpload(*material.textureBytes, material.sampler, material.texture, material.textureReport);
}

namespace {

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
