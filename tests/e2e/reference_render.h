// A picture of the quad grid drawn by the test itself in a window with a single-sample GLX
// visual: the same geometry, camera and shading as the viewer's, without multisampling, drawn
// outside the viewer so that the edges of the viewer's multisample picture are compared against
// a picture that no choice of the viewer's (its dialog, its formats, --samples 0) made.
#pragma once

#include <string>

#include "xdriver.h"

namespace e2e {

// Draws the 400 cells of the grid at angleDeg, as the viewer's first frames are drawn, into a
// 1024x768 single-sample, double-buffered window at (128, 128), swaps, and reads the picture the
// screen shows through x. False with *error when no such visual or window could be made.
bool RenderSingleSampleGrid(xdriver::XDriver& x, double angleDeg, xdriver::Image* out,
                            std::string* error);

}  // namespace e2e
