// Fuzz target: the OBJ reader (its material libraries are looked up in an empty folder) on whole files held in memory.
#include "fuzz/format_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzformat::Run(data, size, &ReadObj, "fuzz.obj");
}
