// How fast this machine can draw the quad grid right now, with nothing holding the frames back:
// the viewer's own scene code, drawn and presented back to back by the test on the viewer's GL
// surface (same window, same size, same multisample format) while the viewer process is stopped.
// A paced rate can only be expected where this leaves room above the pace.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace e2e {

struct UnpacedRate {
    bool ok = false;
    int frames = 0;        // frames drawn and presented in the measured span
    double seconds = 0;    // length of that span, up to the last frame on screen
    double fps = 0;        // frames / seconds
    std::string error;     // why ok is false
};

// Finds the GL surface inside frame (the child window with a GLX visual), draws the quad grid on
// it with a context of that visual for at least minSeconds after a few frames of warm-up, and
// reports the rate. The caller stops the viewer first and resumes it afterwards.
UnpacedRate MeasureUnpacedQuadGrid(Window frame, double minSeconds);

}  // namespace e2e
