// libFuzzer's custom mutator and cross-over for targets whose inputs are 3DS files: inputs are
// changed chunk by chunk, with every enclosing length written back, so that they are read as
// deep as their seeds. One in ten is byte-mutated whole instead: files whose lengths disagree
// with their chunks are input too. Defines the two entry points: include it in exactly one source
// file of a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/chunk_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    if (seed % 10 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    return chunkmut::Mutate(data, size, maxSize, seed / 10, LLVMFuzzerMutate);
}

extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2,
                                            uint8_t* out, size_t maxOutSize, unsigned int seed) {
    return chunkmut::CrossOver(data1, size1, data2, size2, out, maxOutSize, seed);
}
