// Inputs that fuzz campaigns found, each kept with the fault it showed. Each runs in a child
// process, so that a crash fails its case alone; the child tells whether the outcome was the
// right one and how far its address space grew: an input that asks for far more memory than its
// size warrants fails even when the allocation happens to succeed and is freed at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/held_bytes.h"
#include "platform/picture.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The peak of this process's address space, in kB (VmPeak; a child starts from its size at fork).
long PeakAddressSpaceKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmPeak: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

struct ChildResult {
    bool exited = false;     // ended by returning, not by a signal
    bool outcomeOk = false;  // what the work returned
    long growthKb = -1;      // how far the peak address space rose while it ran
};

ChildResult RunInChild(const std::function<bool()>& work) {
    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = PeakAddressSpaceKb();
        const long report[2] = {work() ? 1 : 0, PeakAddressSpaceKb() - before};
        (void)!write(fds[1], report, sizeof report);
        _exit(0);
    }
    close(fds[1]);
    long report[2] = {0, -1};
    const bool got = pid > 0 && read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    result.exited = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got;
    result.outcomeOk = report[0] == 1;
    result.growthKb = report[1];
    return result;
}

// An input and what must become of it (true: the right outcome).
struct Finding {
    const char* what;
    Bytes input;
    std::function<bool(const Bytes&)> run;
};

// Whatever the decoder makes of it.
bool DecodeAnyhow(const Bytes& input) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    DecodePictureMemory(input.data(), input.size(), &w, &h, &rgba);
    return true;
}

// The decoder refuses it.
bool DecodeRefused(const Bytes& input) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    return !DecodePictureMemory(input.data(), input.size(), &w, &h, &rgba) && rgba.empty();
}

TEST(FuzzFindings, EachInputHasItsOutcomeWithinItsMemory) {
    const Finding findings[] = {
        // fuzz_picture: a 2 x 2 PNG whose iTXt chunk claims 0x6C000000 bytes; libpng only warned
        // that it passed the chunk limit and allocated 1.8 GB for it.
        {"PNG text chunk of 1.8 GB in a 78-byte file",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00, 0x00, 0x07, 0x4d, 0x8e,
          0xbb, 0x6c, 0x00, 0x00, 0x00, 0x69, 0x54, 0x58, 0x74, 0x69, 0x44, 0x81, 0x81, 0xa1, 0x81, 0x01,
          0x00, 0x10, 0x3f, 0x42, 0xa3, 0x9b, 0x00, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
          0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x01, 0x01, 0x4e, 0x08, 0x08, 0x08, 0x01},
         DecodeAnyhow},
        // fuzz_picture: arithmetic-coded JPEGs of 4096 x 3450 and 4097 x 3056 pixels in 116 and
        // 152 bytes; their data runs out, or meets the end marker, after a few bytes, and the
        // decoder went on with zeros and gave a flat picture of 56 MB after a second's work.
        {"arithmetic-coded JPEG whose data runs out",
         {0xff, 0xd8, 0xff, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01,
          0x01, 0x01, 0x01, 0x01, 0x7a, 0x00, 0x49, 0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01,
          0x01, 0x01, 0x01, 0x01, 0xff, 0xee, 0x01, 0x79, 0x3d, 0x03, 0x00, 0x70, 0x61, 0x00, 0x00, 0x01,
          0x01, 0x01, 0x01, 0x40, 0x01, 0x18, 0xff, 0xdb, 0x01, 0xff, 0x09, 0xff, 0xff, 0xff, 0xff, 0xff,
          0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x04, 0xe5, 0xff, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00,
          0x01, 0x23, 0x01, 0x01, 0xff, 0xc9, 0x00, 0x11, 0x08, 0x0d, 0x7a, 0x10, 0x00, 0x03, 0x01, 0x11,
          0x00, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0xfa, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01,
          0x01, 0x01, 0x01, 0xf8},
         DecodeRefused},
        {"arithmetic-coded JPEG whose data meets the end marker",
         {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x27, 0x00, 0x01, 0x21, 0x52, 0x4d, 0x01, 0x00, 0x21,
          0x52, 0x4d, 0x44, 0x52, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01,
          0x01, 0x01, 0x01, 0x01, 0x01, 0x7a, 0x00, 0x49, 0x04, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
          0x05, 0x67, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xee, 0x01, 0x01, 0x01, 0x01, 0x01, 0x40,
          0x01, 0xff, 0x18, 0xdb, 0x01, 0x01, 0x05, 0x01, 0xff, 0xff, 0x00, 0x19, 0xff, 0xff, 0xff, 0x3b,
          0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x04, 0xe5, 0xff, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0xff,
          0xc9, 0x00, 0x11, 0x08, 0x0b, 0xf0, 0x10, 0x01, 0x03, 0x01, 0x11, 0x00, 0x13, 0x13, 0x13, 0x13,
          0x13, 0x13, 0x13, 0x13, 0x8f, 0xfa, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x01, 0x93, 0x13, 0x13,
          0x13, 0x13, 0x13, 0x00, 0x00, 0x00, 0x01, 0x93, 0x13, 0x13, 0x13, 0x13, 0x13, 0xfa, 0xff, 0xd9,
          0xff, 0x08, 0x01, 0x01, 0x01, 0x01, 0x01, 0xf8},
         DecodeRefused},
    };
    // No input here warrants more than this: each is a few bytes, and a picture of the decoder's
    // largest size would be a different finding.
    constexpr long kAllowedGrowthKb = 256 * 1024;
    for (const Finding& f : findings) {
        const ChildResult r = RunInChild([&f] { return f.run(f.input); });
        EXPECT_TRUE(r.exited) << f.what << ": the child crashed";
        EXPECT_TRUE(r.outcomeOk) << f.what << ": not the outcome it must have";
        EXPECT_GE(r.growthKb, 0) << f.what;
        EXPECT_LT(r.growthKb, kAllowedGrowthKb) << f.what << ": the address space grew by " << r.growthKb << " kB";
    }
}

// fuzz_obj trapped twice while fuzzing, once on the empty input that libFuzzer runs first in each
// process, and neither input traps when replayed. The count of bytes in use is process-wide: when
// another thread frees memory during the read (libFuzzer's memory-watching thread frees its
// start-up state whenever it first gets to run), the count falls below its figure from before
// the read, and the held bytes wrapped round past the memory bound.
TEST(FuzzFindings, MemoryFreedDuringAReadIsNotHeld) {
    const struct {
        size_t before, after, held;
    } cases[] = {{1000, 1000, 0}, {1000, 1500, 500}, {1000, 900, 0}, {size_t{1} << 40, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fuzzheld::HeldBytes(c.before, c.after), c.held) << c.before << " then " << c.after;
}

}  // namespace
