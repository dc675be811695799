// The performance counter and the millisecond timer on CLOCK_MONOTONIC.
#include "clock.h"

#include <ctime>

namespace {

// Nanoseconds of CLOCK_MONOTONIC.
LONGLONG MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

// The counter ticks in nanoseconds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) return FALSE;
    lpFrequency->QuadPart = 1000000000LL;
    return TRUE;
}

// The counter's current reading.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) return FALSE;
    lpPerformanceCount->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

// Milliseconds truncated to 32 bits: wraps after 2^32 ms like the timer it stands for.
DWORD timeGetTime() {
    return static_cast<DWORD>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000LL));
}
