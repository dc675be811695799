// The heap in use on request, and the planted leak of the long-run check.
#include "soak/HeapWatch.h"

#include <GL/gl.h>
#include <malloc.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct HeapWatchState {
    bool report = false;
    double leakBytesPerSecond = 0;
    double leaked = 0;
    std::chrono::steady_clock::time_point start;
    // Blocks of the planted leak, kept reachable so that leak checkers do not count them.
    std::vector<void*> blocks;
};

HeapWatchState& State() {
    static HeapWatchState state;
    return state;
}

volatile std::sig_atomic_t g_bAsked = 0;

// The signal only sets the flag: the figure is read and written by the run loop.
void OnHeapSignal(int) { g_bAsked = 1; }

void WriteFigure() {
    std::fprintf(stderr, "msaaviewer: heap in use: %zu bytes\n", HeapBytesInUse());
    std::fflush(stderr);
}

}  // namespace

size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void StartHeapWatch() {
    HeapWatchState& s = State();
    const char* report = std::getenv("MSAAVIEWER_HEAP_REPORT");
    s.report = report && std::strcmp(report, "1") == 0;
    if (!s.report) return;
    if (const char* leak = std::getenv("MSAAVIEWER_SOAK_LEAK")) {
        const double kbPerSecond = std::atof(leak);
        if (kbPerSecond > 0 && kbPerSecond <= 1024) s.leakBytesPerSecond = kbPerSecond * 1024.0;
    }
    s.start = std::chrono::steady_clock::now();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnHeapSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &action, nullptr);
}

void TickHeapWatch() {
    HeapWatchState& s = State();
    if (!s.report) return;
    if (s.leakBytesPerSecond > 0) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
        const double due = seconds * s.leakBytesPerSecond - s.leaked;
        if (due >= 1024) {
            const size_t bytes = static_cast<size_t>(due);
            void* block = std::malloc(bytes);
            if (block) {
                // Touched, so that it is resident as a real leak would be.
                std::memset(block, 0x5A, bytes);
                s.blocks.push_back(block);
                s.leaked += static_cast<double>(bytes);
            }
        }
    }
    if (g_bAsked) {
        g_bAsked = 0;
        // The renderer holds memory for the frames still in flight: the figure is read once they
        // are done, so that it tells what the program keeps.
        glFinish();
        WriteFigure();
    }
}

void FinishHeapWatch() {
    if (State().report) WriteFigure();
}
