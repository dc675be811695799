// Where the samples of a multisample surface lie inside its pixels, as GL reports them
// (glGetMultisamplefv with GL_SAMPLE_POSITION): for the current framebuffer, for a framebuffer
// object of a given sample count, and for a window's pixel format.
#pragma once

#include <string>
#include <vector>

struct SamplePoint {
    float x;  // from 0 to 1, from the pixel's left edge
    float y;  // from 0 to 1, from the pixel's bottom edge (GL window coordinates, y up)
};

// The origin as the listings state it.
extern const char kSamplePositionOrigin[];

// True when the current context can report sample positions (OpenGL 3.2, or
// GL_ARB_texture_multisample).
bool CanQuerySamplePositions();

// The sample count (GL_SAMPLES) of the current draw framebuffer and the position of each sample;
// no positions for a single-sample framebuffer. False when the context cannot report them.
bool CurrentSamplePositions(int* pnSamples, std::vector<SamplePoint>* pPositions);

// The same for a framebuffer object with an RGBA8 multisample colour buffer of nSamples asked
// for (made for the query and deleted after it, 4 x 4 pixels; the framebuffer bound before is
// bound again). *pnSamples is the count obtained. False without framebuffer objects or when the
// framebuffer is not complete.
bool FramebufferSamplePositions(int nSamples, int* pnSamples, std::vector<SamplePoint>* pPositions);

// The same for a window of the given pixel format (a context made on it for the query; the
// context current before is current again after). False when no context can be made on it.
bool FormatSamplePositions(int nPixelFormat, int* pnSamples, std::vector<SamplePoint>* pPositions);

// "(0.375, 0.125) (0.875, 0.375)": the positions with three decimals, as the listings print them.
std::string DescribeSamplePositions(const std::vector<SamplePoint>& positions);

// What --list-formats adds: a heading that states the origin, the truth's grid, then one line for each of these
// window pixel formats that has samples ("  format 12 (4 samples): (0.375, 0.125) ...") and one
// for each framebuffer sample count ("  framebuffer 4 samples (got 4): ..."), with the current
// context used for the framebuffers. A line says "not reported" where the query fails.
std::string DescribeSamplePositionListing(const std::vector<int>& formats, const std::vector<int>& framebufferCounts);
