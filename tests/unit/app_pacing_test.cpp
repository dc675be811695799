// Run-loop pacing on made-up clocks, and the centring of the frame window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/FrameClock.h"
#include "app/ViewerApp.h"
#include "frame/MainFrame.h"

namespace {

// The made-up clocks: a counter with a frequency (0: no counter) and a 32-bit millisecond timer.
LONGLONG g_llFrequency = 0;
LONGLONG g_llCounter = 0;
DWORD g_dwMs = 0;

BOOL FakeFrequency(LARGE_INTEGER* p) {
    p->QuadPart = g_llFrequency;
    return g_llFrequency != 0;
}
BOOL FakeCounter(LARGE_INTEGER* p) {
    p->QuadPart = g_llCounter;
    return TRUE;
}
DWORD FakeMilliseconds() { return g_dwMs; }

FrameClock MadeUpClock() {
    FrameClock clock;
    clock.m_pfnQueryFrequency = FakeFrequency;
    clock.m_pfnQueryCounter = FakeCounter;
    clock.m_pfnMilliseconds = FakeMilliseconds;
    return clock;
}

// One pass of the run loop's clock steps: read, and when due "draw" and schedule.
bool Pass(FrameClock& clock) {
    if (!clock.ReadFrameClock()) return false;
    clock.ScheduleNextFrame();
    return true;
}

// Runs the loop on the millisecond clock, one pass per millisecond from start for n ms, and
// returns the readings at which frames were drawn.
std::vector<DWORD> MillisecondFrames(DWORD dwStart, int nMs) {
    g_llFrequency = 0;
    g_dwMs = dwStart;
    FrameClock clock = MadeUpClock();
    clock.StartFrameClock();
    std::vector<DWORD> frames;
    for (int i = 0; i < nMs; ++i) {
        g_dwMs = dwStart + static_cast<DWORD>(i);
        if (Pass(clock)) frames.push_back(g_dwMs);
    }
    return frames;
}

TEST(AppPacing, ApplicationStartsWithTheFrameClockDefaults) {
    CViewerApp app;
    EXPECT_EQ(app.m_nFrameInterval, 8);
    EXPECT_EQ(app.m_llTargetFps, 120);
    EXPECT_EQ(app.m_bPerfCounter, FALSE);
    EXPECT_EQ(app.m_liNextFrame.QuadPart, 0);
    EXPECT_EQ(app.m_liFrequency.QuadPart, 0);
}

TEST(AppPacing, RunWithoutAMainWindowEndsAtItsFirstPumpWithZero) {
    CViewerApp app;
    app.m_pfnQueryFrequency = FakeFrequency;
    app.m_pfnQueryCounter = FakeCounter;
    app.m_pfnMilliseconds = FakeMilliseconds;
    g_llFrequency = 1000;
    g_llCounter = 0;
    EXPECT_EQ(app.Run(), 0);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was pumped";
}

TEST(AppPacing, CounterIntervalIsFrequencyOver120Truncated) {
    struct Case {
        LONGLONG frequency;
        int interval;
    } cases[] = {{3579545, 29829}, {10000000, 83333}, {1000000000, 8333333}, {119, 0}};
    for (const Case& c : cases) {
        g_llFrequency = c.frequency;
        g_llCounter = 123456789;
        FrameClock clock = MadeUpClock();
        clock.StartFrameClock();
        EXPECT_EQ(clock.m_bPerfCounter, TRUE) << c.frequency;
        EXPECT_EQ(clock.m_nFrameInterval, c.interval) << c.frequency;
        EXPECT_EQ(clock.m_liNextFrame.QuadPart, 123456789) << c.frequency;
    }
}

TEST(AppPacing, EqualReadingDrawsNothingAndLatenessIsNotMadeUp) {
    g_llFrequency = 10000000;
    g_llCounter = 1000;
    FrameClock clock = MadeUpClock();
    clock.StartFrameClock();
    // The start reading itself is not past the due time.
    EXPECT_FALSE(Pass(clock));
    g_llCounter = 1001;
    EXPECT_TRUE(Pass(clock));
    EXPECT_EQ(clock.m_liNextFrame.QuadPart, 1001 + 83333);
    g_llCounter = 1001 + 83333;
    EXPECT_FALSE(Pass(clock)) << "a reading equal to the due time draws nothing";
    g_llCounter = 1001 + 83334;
    EXPECT_TRUE(Pass(clock));
    // A frame three intervals late: one frame, and the next is due an interval after it.
    g_llCounter += 3 * 83333;
    LONGLONG llLate = g_llCounter;
    EXPECT_TRUE(Pass(clock));
    EXPECT_FALSE(Pass(clock));
    EXPECT_EQ(clock.m_liNextFrame.QuadPart, llLate + 83333);
}

TEST(AppPacing, MillisecondClockSpacesFramesNineMsApart) {
    g_llFrequency = 0;
    g_dwMs = 5000;
    FrameClock clock = MadeUpClock();
    clock.StartFrameClock();
    EXPECT_EQ(clock.m_bPerfCounter, FALSE);
    EXPECT_EQ(clock.m_nFrameInterval, 8);
    EXPECT_EQ(clock.m_liNextFrame.QuadPart, 5000);

    std::vector<DWORD> frames = MillisecondFrames(5000, 1000);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], 5001u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 9u) << i;
    EXPECT_EQ(frames.size(), 111u);
}

TEST(AppPacing, MillisecondClockDrawsOncePerReading) {
    // Passes of the loop often come faster than the timer ticks: every pass after the one that
    // drew, at the same reading, draws nothing, at the start, in steady running and at the wrap.
    for (DWORD dwStart : {DWORD{5000}, DWORD{0xFFFFFFFFu - 3u}}) {
        g_llFrequency = 0;
        g_dwMs = dwStart;
        FrameClock clock = MadeUpClock();
        clock.StartFrameClock();
        int nDrawn = 0;
        for (int ms = 0; ms < 40; ++ms) {
            g_dwMs = dwStart + static_cast<DWORD>(ms);
            int nAtThisReading = 0;
            for (int pass = 0; pass < 5; ++pass) nAtThisReading += Pass(clock) ? 1 : 0;
            EXPECT_LE(nAtThisReading, 1) << "reading " << g_dwMs;
            nDrawn += nAtThisReading;
        }
        EXPECT_EQ(nDrawn, 5) << "frames 9 ms apart from the first reading after the start";
    }
}

TEST(AppPacing, MillisecondClockKeepsPacingAcrossTheWrap) {
    // Start 200 ms before the 32-bit timer wraps and run a second past it.
    std::vector<DWORD> frames = MillisecondFrames(0xFFFFFFFFu - 200u, 1200);
    ASSERT_GE(frames.size(), 2u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(static_cast<DWORD>(frames[i] - frames[i - 1]), 9u) << i;
    }
    EXPECT_EQ(frames.size(), (1200u - 2u) / 9u + 1u);
    EXPECT_LT(frames.back(), 1000u) << "frames go on after the wrap";
}

TEST(AppPacing, MillisecondClockDrawsAtOnceAfterALongWait) {
    // The window was inactive for ten days: the first reading after the wait is due.
    g_llFrequency = 0;
    g_dwMs = 0xFFFF0000u;
    FrameClock clock = MadeUpClock();
    clock.StartFrameClock();
    g_dwMs += 1;
    ASSERT_TRUE(Pass(clock));
    g_dwMs += 10u * 24u * 3600u * 1000u;
    EXPECT_TRUE(Pass(clock));
    // And not again before nine more milliseconds.
    g_dwMs += 8;
    EXPECT_FALSE(Pass(clock));
    g_dwMs += 1;
    EXPECT_TRUE(Pass(clock));
}

TEST(AppPacing, WindowIsCentredWithTruncatedHalves) {
    struct Case {
        int screenWidth, screenHeight, x, y;
    } cases[] = {{1280, 1024, 128, 128}, {1366, 768, 171, 0}, {800, 600, -112, -84}};
    for (const Case& c : cases) {
        EXPECT_EQ(CentredWindowOrigin(c.screenWidth, 1024), c.x) << c.screenWidth;
        EXPECT_EQ(CentredWindowOrigin(c.screenHeight, 768), c.y) << c.screenHeight;
    }
    // Odd sizes: each half is truncated on its own.
    EXPECT_EQ(CentredWindowOrigin(1025, 1023), 512 - 511);
}

}  // namespace
