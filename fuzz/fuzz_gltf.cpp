// Fuzz target: the glTF reader (.gltf JSON and .glb) on whole files held in memory.
#include "fuzz/format_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzformat::Run(data, size, &ReadGltf, "fuzz.gltf");
}
