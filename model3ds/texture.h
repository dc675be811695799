// Helpers of texture loading that tests and tools share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model3ds/C3dsModel.h"

// The texture side for a picture side of `size` pixels: maxSize when the side is larger, else the
// power of two nearest to it in the logarithmic sense. 0 for a side or maximum that is not positive.
int TextureSideForPictureSide(int size, int maxSize);

// The part of a material's texture name (UTF-8) that is looked up in the texture folder: its last
// path component (after any slash, backslash or drive colon). Null when no usable name remains
// (empty, "." or "..").
const char* TextureNameInFolder(const char* fileName);

// The folder a model's textures are looked up in: the folder of the model file (a Windows-style
// or POSIX path), made absolute against the working directory when the path is relative ("." for
// a bare file name). Empty when the folder alone would leave no room for a name within MAX_PATH
// characters.
std::string TextureFolderForModel(const char* modelPath);

// A texture file looked up for a material: what was found, the file's POSIX path, its bytes
// (bounded by the picture loader's file cap) and its size on disk (-1 when it was not opened).
// state is Loaded when the file was found and read whole into bytes; else NotFound,
// OutsideFolder, Unreadable, NotPicture (empty) or TooLarge, with no bytes.
struct TextureFile3ds {
    TextureState3ds state = TextureState3ds::NotFound;
    std::string path;
    std::vector<unsigned char> bytes;
    int64_t fileBytes = -1;
};

// Looks a material's texture name (UTF-8) up in the folder (a Windows-style or POSIX path; empty
// means 3DS under the working directory) and reads it, without any GL call. Only the name's last
// path component is looked up, only inside the folder (links leading out of it are refused), URLs
// are not found, and neither is a name whose whole path
// (folder, separator, name) would not fit MAX_PATH characters.
TextureFile3ds FindTextureFile(const std::string& folder, const char* name);
