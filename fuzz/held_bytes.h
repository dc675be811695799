// What a fuzz target's read holds: the allocator's count of bytes in use after the read less its
// count before. The count is process-wide: another thread may free memory taken before the read
// while it runs (libFuzzer's memory-watching thread frees its start-up state whenever it gets to
// run, which on a busy machine can be during the first inputs), and then the difference must be
// none rather than wrap round to a huge figure that breaks the memory bound.
#pragma once

#include <cstddef>

namespace fuzzheld {

inline size_t HeldBytes(size_t before, size_t after) { return after > before ? after - before : 0; }

}  // namespace fuzzheld
