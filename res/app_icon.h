// The program's window icon, written at build time by tools/make_icon from the pixels of the
// icon's PNGs: for each size, its width, its height, then its rows of 0xAARRGGBB pixels.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint32_t kAppIconData[];
extern const size_t kAppIconDataCount;
