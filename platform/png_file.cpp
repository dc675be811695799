// PNG writing and reading with libpng's simplified API.
#include "png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Turns pixel arrays into PNG files and back. Both public writers pass their channel count and
// libpng format to one helper, which checks the sizes, opens the file itself to control creation
// flags and clean-up, then hands the stream to libpng. The reader runs libpng's two stages, header
// first and pixels second, with the size limit checked in between. The side limit below applies in
// both directions.
const int kMaxSide = 16384;

// Writes pixels of the simplified API's format (PNG_FORMAT_RGB or PNG_FORMAT_RGBA, nChannels
// bytes each) to path.
bool WritePixels(const std::string& path, int nWidth, int nHeight, const std::vector<unsigned char>& pixels,
                 png_uint_32 format, int nChannels, bool bExclusive, std::string* pstrError, bool* pbExisted) {
    if (pbExisted) *pbExisted = false;
    // Runs before the open, so a refused call leaves an existing file untouched. A 2 x 2 picture
    // needs exactly 12 bytes as RGB, 16 as RGBA.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxSide || nHeight > kMaxSide ||
        pixels.size() != static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * static_cast<size_t>(nChannels)) {
        *pstrError = "bad picture size";
        return false;
    }
    // O_EXCL makes the existence test and the creation one step; O_TRUNC discards the old content
    // as soon as the open succeeds.
    int nFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (bExclusive ? O_EXCL : O_TRUNC);
    int fd = open(path.c_str(), nFlags, 0644);
    if (fd < 0) {
        if (pbExisted) *pbExisted = errno == EEXIST;
        *pstrError = std::strerror(errno);
        return false;
    }
    // Only a regular file is removed after a failed write: the path may name a device (or a
    // link to one), which must stay.
    struct stat st;
    const bool bRemovable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    FILE* pFile = fdopen(fd, "wb");
    if (!pFile) {
        *pstrError = std::strerror(errno);
        // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes
        // it. The error text is taken first because close may change errno.
        close(fd);
        if (bRemovable) unlink(path.c_str());
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(nWidth);
    image.height = static_cast<png_uint_32>(nHeight);
    image.format = format;
    // Row stride 0 means tightly packed rows, top row first, as the size check assumes.
    int bWritten = png_image_write_to_stdio(&image, pFile, 0, pixels.data(), 0, nullptr);
    std::string strWhy = bWritten ? "" : image.message;
    png_image_free(&image);
    // A full disk shows at the flush or the close, not at the writes.
    bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bClosed) {
        *pstrError = !bWritten ? strWhy : std::strerror(errno);
        if (bRemovable) unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WritePngFile(const std::string& path, int nWidth, int nHeight, const std::vector<unsigned char>& rgb,
                  bool bExclusive, std::string* pstrError, bool* pbExisted) {
    return WritePixels(path, nWidth, nHeight, rgb, PNG_FORMAT_RGB, 3, bExclusive, pstrError, pbExisted);
}

bool WriteRgbaPngFile(const std::string& path, int nWidth, int nHeight, const std::vector<unsigned char>& rgba,
                      std::string* pstrError) {
    return WritePixels(path, nWidth, nHeight, rgba, PNG_FORMAT_RGBA, 4, false, pstrError, nullptr);
}

bool ReadPngFile(const std::string& path, int* pnWidth, int* pnHeight, std::vector<unsigned char>* pRgb,
                 std::string* pstrError) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *pstrError = image.message;
        png_image_free(&image);
        return false;
    }
    // Only the header has been read here, so an oversized picture is refused before its pixel
    // buffer is allocated.
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        *pstrError = "picture too large";
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    // The zeros matter: without a background colour libpng composites transparent pixels onto the
    // buffer's content, here black.
    pRgb->assign(PNG_IMAGE_SIZE(image), 0);
    // On failure the buffer has already been resized, while the width and height outputs stay
    // unset.
    if (!png_image_finish_read(&image, nullptr, pRgb->data(), 0, nullptr)) {
        *pstrError = image.message;
        png_image_free(&image);
        return false;
    }
    *pnWidth = static_cast<int>(image.width);
    *pnHeight = static_cast<int>(image.height);
    png_image_free(&image);
    return true;
}
