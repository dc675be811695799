// Helpers of texture loading that tests and tools share.
#pragma once

// The texture side for a picture side of `size` pixels: maxSize when the side is larger, else the
// power of two nearest to it in the logarithmic sense. 0 for a side or maximum that is not positive.
int TextureSideForPictureSide(int size, int maxSize);

// The part of a material's texture name that is looked up in the 3DS folder: its last path
// component (after any slash, backslash or drive colon). Null when no usable name remains
// (empty, "." or "..").
const char* TextureNameInFolder(const char* fileName);
