// The heap figure that long runs are judged by: with MSAAVIEWER_HEAP_REPORT=1 in the environment,
// the viewer writes the bytes its heap holds in use (every arena's allocated blocks and the
// mapped ones) to standard error on SIGUSR1 and at exit, as "msaaviewer: heap in use: N bytes".
// MSAAVIEWER_SOAK_LEAK=K (read only while the report is on) makes it leak K kB a second on
// purpose, so that a long-run check can be shown to catch a leak. Without the variables nothing
// is installed and nothing is allocated.
#pragma once

#include <cstddef>

// Reads the environment and, when asked, installs the SIGUSR1 handler.
void StartHeapWatch();
// Called after each frame the run loop draws: answers a pending SIGUSR1 (so the figure is read
// with the window's current size drawn) and leaks the planted bytes due.
void TickHeapWatch();
// Writes the last figure at exit when the report is on.
void FinishHeapWatch();
// The bytes in use on the heap now.
size_t HeapBytesInUse();
