// Frame pacing: clock choice, due test and scheduling of the next frame.
#include "app/FrameClock.h"

// With a counter, the interval is its frequency divided by the target rate; without one the
// millisecond timer runs with the fixed interval of 8.
void FrameClock::StartFrameClock() {
    if (m_pfnQueryFrequency(&m_liFrequency)) {
        m_bPerfCounter = TRUE;
        m_nFrameInterval = static_cast<int>(m_liFrequency.QuadPart / m_llTargetFps);
        m_pfnQueryCounter(&m_liNextFrame);
    } else {
        m_liNextFrame.QuadPart = static_cast<LONGLONG>(m_pfnMilliseconds());
    }
}

// A reading equal to the due time is not past it. The millisecond timer wraps after 2^32 ms:
// its readings are compared by their 32-bit difference from the due time, which lies between 0
// and the interval while the frame is not due yet, whatever the wrap.
bool FrameClock::ReadFrameClock() {
    if (m_bPerfCounter) {
        m_pfnQueryCounter(&m_liNow);
        return m_liNow.QuadPart > m_liNextFrame.QuadPart;
    }
    m_liNow.QuadPart = static_cast<LONGLONG>(m_pfnMilliseconds());
    DWORD dwAhead = static_cast<DWORD>(static_cast<uint64_t>(m_liNextFrame.QuadPart) -
                                       static_cast<uint64_t>(m_liNow.QuadPart));
    return dwAhead > static_cast<DWORD>(m_nFrameInterval);
}

// Lateness is not made up: the next due time counts from this frame's reading.
void FrameClock::ScheduleNextFrame() {
    m_liNextFrame.QuadPart = m_liNow.QuadPart + static_cast<LONGLONG>(static_cast<uint32_t>(m_nFrameInterval));
}
