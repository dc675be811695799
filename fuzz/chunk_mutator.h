// A mutator that knows the 3DS chunk tree. It parses an input into chunks, changes whole chunks
// (insert, delete, duplicate, swap, resize, change an id, mutate one payload) and writes the tree
// back with every enclosing length recomputed, so that the result is read as deep as the input
// was. Input that does not parse as chunks is handed to a byte mutator instead. Nothing here
// depends on libFuzzer: the byte mutator is passed in (LLVMFuzzerMutate in the fuzz targets, a
// simple one in the unit tests), and the random choices come from the seed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chunkmut {

// Mutates data[0, size) in place into at most maxSize bytes and returns the new size, as
// LLVMFuzzerMutate does.
typedef size_t (*ByteMutator)(uint8_t* data, size_t size, size_t maxSize);

// One chunk as the mutator holds it: the bytes of its payload before any children (all of it
// for a chunk without children), then its children. container is true when the chunk's id is
// one that holds children and the payload parsed as such.
struct Chunk {
    uint16_t id = 0;
    bool container = false;
    std::vector<uint8_t> prefix;
    std::vector<Chunk> children;
};

// Whether the id holds child chunks, and how its own data before the children is measured.
enum class Kind { Leaf, Children, NameThenChildren, FacesThenChildren, FixedThenChildren };
struct ChunkKind {
    Kind kind;
    size_t fixedBytes;  // for FixedThenChildren
};
ChunkKind KindOf(uint16_t id);

// The input as a sequence of top-level chunks that cover it exactly; false when it is not one
// (too short, a length that runs past the end or is below the header's 6 bytes). A container
// whose payload is not exactly a run of chunks is kept as a leaf.
bool Parse(const uint8_t* data, size_t size, std::vector<Chunk>* top);
// The chunks with their true lengths.
std::vector<uint8_t> Serialize(const std::vector<Chunk>& top);
// Bytes that Serialize would produce.
size_t SerializedSize(const std::vector<Chunk>& top);

// The chunk ids the mutator creates chunks with (the ones the 3DS reader knows, and a few it
// skips).
const std::vector<uint16_t>& KnownIds();

// The custom mutator: a chunk-level change of data when it parses, else bytes(data, size,
// maxSize). The result never exceeds maxSize.
size_t Mutate(uint8_t* data, size_t size, size_t maxSize, unsigned int seed, ByteMutator bytes);
// The custom cross-over: a chunk of the second input put into the first (inserted, or in place
// of one of its chunks); when either does not parse, the first's head joined to the second's
// tail. The result never exceeds maxOutSize.
size_t CrossOver(const uint8_t* data1, size_t size1, const uint8_t* data2, size_t size2, uint8_t* out,
                 size_t maxOutSize, unsigned int seed);

}  // namespace chunkmut
