// Fuzz target: the STL reader on whole files held in memory.
#include "fuzz/format_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzformat::Run(data, size, &ReadStl, "fuzz.stl");
}
