// The 3DS fuzz target's chunk mutator: what it writes keeps every length true to its children,
// the reader reads it past the top-level chunk far more often than byte-mutated files, and it
// never writes beyond the size it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/chunk_mutator.h"
#include "support/writer3ds.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A byte mutator in the manner of libFuzzer's: one to five stacked changes among erasing,
// inserting, overwriting, flipping, shuffling and copying bytes and adding to integers. Its
// random source is reset by the tests for each run so that every run is repeatable.
std::mt19937& ByteRng() {
    static std::mt19937 rng;
    return rng;
}

size_t ByteMutate(uint8_t* data, size_t size, size_t maxSize) {
    std::mt19937& rng = ByteRng();
    auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    if (size == 0 && maxSize > 0) {
        data[0] = static_cast<uint8_t>(below(256));
        size = 1;
    }
    for (size_t step = 0, steps = 1 + below(5); step < steps && size > 0; ++step) {
        switch (below(8)) {
        case 0: {  // erase
            if (size < 2) break;
            const size_t n = 1 + below(std::min<size_t>(size - 1, 8));
            const size_t at = below(size - n + 1);
            std::memmove(data + at, data + at + n, size - at - n);
            size -= n;
            break;
        }
        case 1: {  // insert one or repeated bytes
            if (size >= maxSize) break;
            const size_t n = 1 + below(std::min<size_t>(maxSize - size, 8));
            const size_t at = below(size + 1);
            std::memmove(data + at + n, data + at, size - at);
            std::memset(data + at, static_cast<int>(below(256)), n);
            size += n;
            break;
        }
        case 2: data[below(size)] = static_cast<uint8_t>(below(256)); break;
        case 3: data[below(size)] ^= static_cast<uint8_t>(1u << below(8)); break;
        case 4: {  // shuffle a few bytes
            const size_t at = below(size);
            const size_t n = std::min<size_t>(size - at, 1 + below(8));
            std::shuffle(data + at, data + at + n, rng);
            break;
        }
        case 5: {  // add to a 16- or 32-bit integer
            const size_t width = below(2) ? 2 : 4;
            if (size < width) break;
            const size_t at = below(size - width + 1);
            uint32_t v = 0;
            std::memcpy(&v, data + at, width);
            v += static_cast<uint32_t>(below(21)) - 10;
            std::memcpy(data + at, &v, width);
            break;
        }
        case 6: {  // copy a part over another
            const size_t from = below(size), to = below(size);
            const size_t n = std::min({size - from, size - to, 1 + below(16)});
            std::memmove(data + to, data + from, n);
            break;
        }
        default: {  // copy a part into another place
            const size_t from = below(size);
            const size_t n = std::min({size - from, maxSize - size, 1 + below(16)});
            if (n == 0) break;
            const Bytes part(data + from, data + from + n);
            const size_t at = below(size + 1);
            std::memmove(data + at + n, data + at, size - at);
            std::memcpy(data + at, part.data(), n);
            size += n;
            break;
        }
        }
    }
    return size;
}

// Ids whose children the reader walks, and where their own data ends.
size_t ChildrenStart(uint16_t id, const uint8_t* payload, size_t size, bool* walked) {
    *walked = true;
    switch (id) {
    case 0x4D4D: case 0x3D3D: case 0x4100: case 0xAFFF: case 0xA200: case 0xA020: case 0xB000: case 0xB002:
        return 0;
    case 0x4000: {
        const void* zero = std::memchr(payload, 0, size);
        return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - payload) + 1 : SIZE_MAX;
    }
    case 0x4120:
        return size >= 2 ? 2 + 8 * static_cast<size_t>(payload[0] | (payload[1] << 8)) : SIZE_MAX;
    default:
        *walked = false;
        return size;
    }
}

uint32_t LengthAt(const uint8_t* p) {
    return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) | (static_cast<uint32_t>(p[4]) << 16) |
           (static_cast<uint32_t>(p[5]) << 24);
}

// Checks that the chunks of data[0, size) fill it exactly and that the children of every chunk
// the reader walks fill that chunk exactly; counts the chunks met. Empty when all is well,
// else what is wrong and where.
std::string RunProblem(const uint8_t* data, size_t size, size_t offset, int* chunks) {
    size_t at = 0;
    while (at < size) {
        if (size - at < 6) return "a header cut short at " + std::to_string(offset + at);
        const uint32_t length = LengthAt(data + at);
        if (length < 6 || length > size - at)
            return "length " + std::to_string(length) + " at " + std::to_string(offset + at) + " leaves its parent";
        ++*chunks;
        const uint16_t id = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        bool walked = false;
        const size_t start = ChildrenStart(id, data + at + 6, length - 6, &walked);
        if (walked) {
            if (start > length - 6) return "the own data of the chunk at " + std::to_string(offset + at) + " overruns it";
            const std::string inner = RunProblem(data + at + 6 + start, length - 6 - start, offset + at + 6 + start, chunks);
            if (!inner.empty()) return inner;
        }
        at += length;
    }
    return "";
}

std::string LengthProblem(const Bytes& file, int* chunks) {
    *chunks = 0;
    if (file.size() < 6) return "shorter than a header";
    if (LengthAt(file.data()) != file.size()) return "the top-level chunk does not span the file";
    return RunProblem(file.data(), file.size(), 0, chunks);
}

// The writer's fixtures whose trees are consistent (one has broken lengths on purpose: the
// mutator keeps such a chunk as it is, so its outputs cannot be consistent).
std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    int chunks = 0;
    for (auto& fixture : w3ds::SampleFixtures())
        if (LengthProblem(fixture.second, &chunks).empty()) seeds.push_back(std::move(fixture));
    return seeds;
}

TEST(ChunkMutator, TestSeedsAreConsistentTrees) { EXPECT_GE(Seeds().size(), w3ds::SampleFixtures().size() - 1); }

Bytes MutateOnce(const Bytes& input, size_t maxSize, unsigned seed) {
    Bytes buffer(std::max(input.size(), maxSize));
    std::copy(input.begin(), input.end(), buffer.begin());
    const size_t n = chunkmut::Mutate(buffer.data(), input.size(), maxSize, seed, ByteMutate);
    buffer.resize(n);
    return buffer;
}

TEST(ChunkMutator, KeepsEveryLengthTrueOverGenerationsOfChanges) {
    // Each seed file is mutated for 30 generations (each output the next input), from 40 random
    // seeds, as a fuzzer's corpus grows; every output must be a consistent tree.
    int grew = 0, shrank = 0, sameCount = 0, unchanged = 0, outputs = 0;
    for (const auto& seed : Seeds()) {
        int seedChunks = 0;
        ASSERT_EQ(LengthProblem(seed.second, &seedChunks), "") << seed.first;
        for (unsigned run = 0; run < 40; ++run) {
            ByteRng().seed(run);
            Bytes current = seed.second;
            for (unsigned generation = 0; generation < 30; ++generation) {
                int before = 0, after = 0;
                LengthProblem(current, &before);
                const Bytes next = MutateOnce(current, current.size() + 4096, run * 1000 + generation);
                const std::string problem = LengthProblem(next, &after);
                ASSERT_EQ(problem, "") << seed.first << ", run " << run << ", generation " << generation;
                ++outputs;
                if (next == current) ++unchanged;
                else if (after > before) ++grew;
                else if (after < before) ++shrank;
                else ++sameCount;
                current = next;
            }
        }
    }
    std::printf("chunk mutator: %d outputs, %d with more chunks, %d with fewer, %d changed in place, %d unchanged\n",
                outputs, grew, shrank, sameCount, unchanged);
    // It changes something nearly every time, and chunks come and go as well as change.
    EXPECT_LT(unchanged, outputs / 10);
    EXPECT_GT(grew, outputs / 10);
    EXPECT_GT(shrank, outputs / 20);
    EXPECT_GT(sameCount, outputs / 10);
}

TEST(ChunkMutator, CrossOverKeepsEveryLengthTrueAndTakesChunksOfTheSecond) {
    const auto seeds = Seeds();
    int larger = 0, outputs = 0;
    for (size_t a = 0; a < seeds.size(); ++a)
        for (size_t b = 0; b < seeds.size(); ++b)
            for (unsigned seed = 0; seed < 10; ++seed) {
                const Bytes& first = seeds[a].second;
                const Bytes& second = seeds[b].second;
                const size_t maxOut = first.size() + second.size();
                Bytes out(maxOut);
                const size_t n = chunkmut::CrossOver(first.data(), first.size(), second.data(), second.size(), out.data(),
                                                     maxOut, seed);
                ASSERT_LE(n, maxOut);
                out.resize(n);
                int chunks = 0, firstChunks = 0;
                LengthProblem(first, &firstChunks);
                ASSERT_EQ(LengthProblem(out, &chunks), "") << seeds[a].first << " x " << seeds[b].first << ", seed " << seed;
                ++outputs;
                if (chunks > firstChunks) ++larger;
            }
    // Half the cross-overs insert a chunk of the second file, the others replace one.
    EXPECT_GT(larger, outputs / 4);
}

// What the reader makes of a file: read past its top-level chunk means that the walk of the
// primary chunk used up exactly its length, which is the file's size, and found something in it.
bool ReadPastTopLevel(const Bytes& file) {
    C3dsModel model;
    if (!w3ds::LoadBytes(model, file)) return false;
    const Chunk3ds& top = w3ds::LastPrimaryChunk();
    const bool exact = top.length == file.size() && top.bytesRead == top.length;
    return exact && (model.m_model.ObjectCount() > 0 || model.m_model.MaterialCount() > 0 || !model.m_nodes.empty());
}

TEST(ChunkMutator, TheReaderReadsMostOutputsPastTheTopLevelChunkWhereByteMutationFails) {
    int chunkAccepted = 0, byteAccepted = 0, total = 0;
    for (const auto& seed : Seeds()) {
        ASSERT_TRUE(ReadPastTopLevel(seed.second)) << seed.first;
        for (unsigned run = 0; run < 60; ++run) {
            ByteRng().seed(run);
            if (ReadPastTopLevel(MutateOnce(seed.second, seed.second.size() + 4096, run))) ++chunkAccepted;
            ByteRng().seed(run);
            Bytes bytes = seed.second;
            bytes.resize(seed.second.size() + 4096);
            bytes.resize(ByteMutate(bytes.data(), seed.second.size(), bytes.size()));
            if (ReadPastTopLevel(bytes)) ++byteAccepted;
            ++total;
        }
    }
    const double chunkShare = static_cast<double>(chunkAccepted) / total;
    const double byteShare = static_cast<double>(byteAccepted) / total;
    std::printf("read past the top-level chunk: %.1f %% of %d chunk-mutated files, %.1f %% of byte-mutated ones\n",
                100 * chunkShare, total, 100 * byteShare);
    EXPECT_GE(chunkShare, 0.5);
    EXPECT_LT(byteShare, chunkShare / 2);
}

// A buffer of maxSize bytes (at least the input's) followed by guard bytes that must survive.
struct GuardedBuffer {
    static constexpr size_t kGuard = 256;
    Bytes bytes;
    size_t capacity;
    GuardedBuffer(const Bytes& input, size_t maxSize) : bytes(std::max(input.size(), maxSize) + kGuard, 0xA5),
                                                          capacity(std::max(input.size(), maxSize)) {
        std::copy(input.begin(), input.end(), bytes.begin());
    }
    bool GuardIntact() const {
        return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(capacity), bytes.end(), [](uint8_t b) { return b == 0xA5; });
    }
};

TEST(ChunkMutator, NeverWritesPastMaxSize) {
    Bytes garbage(100);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    auto inputs = Seeds();
    inputs.emplace_back("not chunks", garbage);
    inputs.emplace_back("empty", Bytes{});
    for (const auto& input : inputs) {
        const size_t size = input.second.size();
        // Sizes the fuzzer may give: below the input (cut first), exactly it, a little above, far above.
        const size_t maxSizes[] = {size / 2 + 1, size, size + 1, size + 7, size + 64, 4096};
        for (size_t maxSize : maxSizes) {
            if (maxSize == 0) continue;
            for (unsigned seed = 0; seed < 200; ++seed) {
                ByteRng().seed(seed);
                GuardedBuffer buffer(input.second, maxSize);
                const size_t n = chunkmut::Mutate(buffer.bytes.data(), std::min(size, maxSize), maxSize, seed, ByteMutate);
                ASSERT_LE(n, maxSize) << input.first << ", max " << maxSize << ", seed " << seed;
                ASSERT_TRUE(buffer.GuardIntact()) << input.first << ", max " << maxSize << ", seed " << seed;
                // A tree that fits is changed into one that fits, not cut off at the limit.
                int chunks = 0;
                if (maxSize >= size && LengthProblem(input.second, &chunks).empty()) {
                    ASSERT_EQ(LengthProblem(Bytes(buffer.bytes.begin(), buffer.bytes.begin() + static_cast<ptrdiff_t>(n)), &chunks), "")
                        << input.first << ", max " << maxSize << ", seed " << seed;
                }

                const Bytes& other = inputs[seed % inputs.size()].second;
                GuardedBuffer out(Bytes{}, maxSize);
                const size_t m = chunkmut::CrossOver(input.second.data(), size, other.data(), other.size(), out.bytes.data(),
                                                     maxSize, seed);
                ASSERT_LE(m, maxSize) << input.first << " cross-over, max " << maxSize << ", seed " << seed;
                ASSERT_TRUE(out.GuardIntact()) << input.first << " cross-over, max " << maxSize << ", seed " << seed;
            }
        }
    }
}

// Counts the calls of the byte mutator and changes one byte.
int g_byteCalls = 0;
size_t CountingByteMutate(uint8_t* data, size_t size, size_t) {
    ++g_byteCalls;
    data[0] ^= 0xFF;
    return size;
}

TEST(ChunkMutator, HandsInputThatIsNotChunksToTheByteMutator) {
    const Bytes seed = w3ds::SampleFixtures().front().second;
    Bytes tooLong = seed;
    tooLong[2] = static_cast<uint8_t>(tooLong[2] + 1);  // the top length runs past the end
    Bytes trailing = seed;
    trailing.push_back(0);  // a byte after the last chunk
    const struct {
        const char* what;
        Bytes input;
    } cases[] = {
        {"five bytes", Bytes{0x4D, 0x4D, 5, 0, 0}},
        {"a length past the end", tooLong},
        {"a length below the header", Bytes{0x4D, 0x4D, 5, 0, 0, 0, 1, 2}},
        {"a byte after the chunks", trailing},
    };
    for (const auto& c : cases) {
        g_byteCalls = 0;
        Bytes buffer = c.input;
        buffer.resize(c.input.size() + 16);
        const size_t n = chunkmut::Mutate(buffer.data(), c.input.size(), buffer.size(), 1, CountingByteMutate);
        EXPECT_EQ(g_byteCalls, 1) << c.what;
        EXPECT_EQ(n, c.input.size()) << c.what;
        EXPECT_EQ(buffer[0], static_cast<uint8_t>(c.input[0] ^ 0xFF)) << c.what;
    }
}

}  // namespace
