// The run loop's frame clock: the high-resolution counter when there is one, the millisecond
// timer otherwise, and the due time of the next frame. The clock sources are function pointers
// so that the pacing can be driven by a made-up clock.
#pragma once

#include "platform/clock.h"
#include "platform/wintypes.h"

struct FrameClock {
    LARGE_INTEGER m_liNow = {};         // reading taken in the current pass of the loop
    int m_nFrameInterval = 8;           // ticks from one frame's start to the next
    LARGE_INTEGER m_liFrequency = {};   // ticks per second of the high-resolution counter
    BOOL m_bPerfCounter = FALSE;        // TRUE when the counter is the frame clock
    LARGE_INTEGER m_liNextFrame = {};   // reading after which the next frame is due
    long long m_llTargetFps = 120;      // frames per second aimed at

    BOOL (*m_pfnQueryFrequency)(LARGE_INTEGER*) = QueryPerformanceFrequency;
    BOOL (*m_pfnQueryCounter)(LARGE_INTEGER*) = QueryPerformanceCounter;
    DWORD (*m_pfnMilliseconds)() = timeGetTime;

    // Chooses the clock, sets the interval and makes the first frame due after the current reading.
    void StartFrameClock();
    // Reads the clock into m_liNow; true when that reading is past the due time.
    bool ReadFrameClock();
    // The next frame is due one interval after the reading that started this one.
    void ScheduleNextFrame();
};
