// Fuzz target: the OBJ reader on whole files held in memory; the bytes after the input's first NUL
// are the material library fuzz.mtl beside it (no other library is found).
#include "fuzz/format_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzformat::Run(data, size, &ReadObj, "fuzz.obj", "fuzz.mtl");
}
