// Inputs that fuzz campaigns found, each kept with the fault it showed. Each runs in a child
// process, so that a crash fails its case alone, and the child tells how far its address space
// grew: an input that asks for far more memory than its size warrants fails even when the
// allocation happens to succeed and is freed at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
    bool exited = false;  // ended by returning, not by a signal
    long growthKb = -1;   // how far the peak address space rose while it ran
};

ChildResult RunInChild(const std::function<void()>& work) {
    int fds[2];
    ChildResult result;
    if (pipe(fds) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const long before = PeakAddressSpaceKb();
        work();
        const long growth = PeakAddressSpaceKb() - before;
        (void)!write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    const bool got = pid > 0 && read(fds[0], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    result.exited = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got;
    result.growthKb = growth;
    return result;
}

struct Finding {
    const char* what;
    Bytes input;
    std::function<void(const Bytes&)> run;
};

void DecodeAsPicture(const Bytes& input) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    DecodePictureMemory(input.data(), input.size(), &w, &h, &rgba);
}

TEST(FuzzFindings, EachInputEndsWithinItsMemory) {
    const Finding findings[] = {
        // fuzz_picture: a 2 x 2 PNG whose iTXt chunk claims 0x6C000000 bytes; libpng only warned
        // that it passed the chunk limit and allocated 1.8 GB for it.
        {"PNG text chunk of 1.8 GB in a 78-byte file",
         {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
          0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00, 0x00, 0x07, 0x4d, 0x8e,
          0xbb, 0x6c, 0x00, 0x00, 0x00, 0x69, 0x54, 0x58, 0x74, 0x69, 0x44, 0x81, 0x81, 0xa1, 0x81, 0x01,
          0x00, 0x10, 0x3f, 0x42, 0xa3, 0x9b, 0x00, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65,
          0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x65, 0x01, 0x01, 0x4e, 0x08, 0x08, 0x08, 0x01},
         DecodeAsPicture},
    };
    // No input here warrants more than this: each is a few bytes, and a picture of the decoder's
    // largest size would be a different finding.
    constexpr long kAllowedGrowthKb = 256 * 1024;
    for (const Finding& f : findings) {
        const ChildResult r = RunInChild([&f] { f.run(f.input); });
        EXPECT_TRUE(r.exited) << f.what << ": the child crashed";
        EXPECT_GE(r.growthKb, 0) << f.what;
        EXPECT_LT(r.growthKb, kAllowedGrowthKb) << f.what << ": the address space grew by " << r.growthKb << " kB";
    }
}

}  // namespace
