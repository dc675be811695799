// The two clocks: the high-resolution performance counter and the millisecond timer.
#pragma once

#include "wintypes.h"

// Counter frequency in ticks per second (CLOCK_MONOTONIC in nanoseconds: 1,000,000,000).
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
// Milliseconds of CLOCK_MONOTONIC truncated to 32 bits, so it wraps after 2^32 ms.
DWORD timeGetTime();
