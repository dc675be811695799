// Flat 2D drawing over the whole window in window pixels: x right and y up from the window's
// bottom-left corner, one unit per pixel. Used by the lens, the error map and the sample dots.
#pragma once

// Saves both matrices and replaces them with window-pixel coordinates over the whole window,
// sets the viewport to the window and turns off depth test, lighting, blending, scissor and
// multisampling. The caller saves the enable bits (glPushAttrib) before and restores them after.
void BeginWindowPixels(int nWidth, int nHeight);

// Restores the matrices BeginWindowPixels saved and leaves the model-view matrix current.
void EndWindowPixels();
