// The chunks with which an input of the texture-lookup target lays out its model folder. They
// sit among the top-level chunks of a 3DS file (the reader skips them as unknown), so the chunk
// mutator changes them as it changes the model: names, contents and nesting.
#pragma once

#include <cstdint>

namespace folder_entries {

constexpr uint16_t kFile = 0x7E01;    // a name, its zero, then the file's bytes
constexpr uint16_t kLink = 0x7E02;    // a name, its zero, then the symbolic link's target
constexpr uint16_t kFifo = 0x7E03;    // a name: a FIFO that nobody writes
constexpr uint16_t kFolder = 0x7E04;  // a name, its zero, then the entries inside the folder
// Present anywhere among the top-level chunks: the model gives no texture folder, so textures
// are looked up in "3DS" under the working directory (the model folder), as by default.
constexpr uint16_t kWorkingFolder = 0x7E05;

}  // namespace folder_entries
