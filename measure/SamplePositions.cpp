// Sample positions through glGetMultisamplefv.
#include "measure/SamplePositions.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "compare/RenderTarget.h"
#include "platform/gl_functions.h"
#include "platform/offscreen_gl.h"

// Asks GL where the samples of a multisample surface lie within a pixel and turns the answers into
// text. CurrentSamplePositions does the actual query; the framebuffer and pixel format variants
// set up a surface, call it, and then undo their setup. The listing runs both variants over the
// formats and counts it is given. The entry point getMultisamplefv may be null, so it is tested
// before use.
const char kSamplePositionOrigin[] = "x right and y up from the pixel's lower left corner, 0 to 1";

bool CanQuerySamplePositions() { return CurrentGLFunctions().getMultisamplefv != nullptr; }

bool CurrentSamplePositions(int* pnSamples, std::vector<SamplePoint>* pPositions) {
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.getMultisamplefv) return false;
    // Errors left over from earlier calls are drained here, so that the check at the end reflects
    // this query alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    pPositions->clear();
    for (GLint i = 0; i < samples; ++i) {
        GLfloat at[2] = {0.0f, 0.0f};
        gl.getMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), at);
        pPositions->push_back(SamplePoint{at[0], at[1]});
    }
    *pnSamples = samples;
    return glGetError() == GL_NO_ERROR;
}

bool FramebufferSamplePositions(int nSamples, int* pnSamples, std::vector<SamplePoint>* pPositions) {
    const GLFunctions& gl = CurrentGLFunctions();
    if (!gl.bFramebufferObjects || !gl.getMultisamplefv) return false;
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    // Stays false when Resize fails, yet the bindings below are restored on that path too.
    bool bOk = false;
    {
        RenderTarget probe;
        if (probe.Resize(4, 4, nSamples)) {
            probe.Bind();
            bOk = CurrentSamplePositions(pnSamples, pPositions);
        }
        // Draw and read bindings are saved and restored separately because they can differ. This
        // happens before Release, so the probe is no longer bound when it goes.
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
        probe.Release();
    }
    return bOk;
}

bool FormatSamplePositions(int nPixelFormat, int* pnSamples, std::vector<SamplePoint>* pPositions) {
    if (!CreateFormatGLContext(nPixelFormat)) return false;
    bool bOk = CurrentSamplePositions(pnSamples, pPositions);
    // Runs whether or not the query succeeded, pairing with the successful creation above.
    DestroyFormatGLContext();
    return bOk;
}

std::string DescribeSamplePositions(const std::vector<SamplePoint>& positions) {
    std::string out;
    char sz[48];
    for (const SamplePoint& p : positions) {
        std::snprintf(sz, sizeof sz, "%s(%.3f, %.3f)", out.empty() ? "" : " ", p.x, p.y);
        out += sz;
    }
    return out;
}

std::string DescribeSamplePositionListing(const std::vector<int>& formats, const std::vector<int>& framebufferCounts) {
    std::string out = std::string("sample positions (") + kSamplePositionOrigin + "):\n";
    // The truth's grid is the viewer's own, not the driver's.
    out += "  truth (--mode truth, T): 64 samples, the 8 x 8 grid ((c + 0.5) / 8, (r + 0.5) / 8), c and r 0 to 7\n";
    if (!CanQuerySamplePositions()) return out + "  not reported by this driver\n";
    std::vector<int> sorted = formats;
    std::sort(sorted.begin(), sorted.end());
    for (int format : sorted) {
        int samples = 0;
        std::vector<SamplePoint> positions;
        bool bOk = FormatSamplePositions(format, &samples, &positions);
        // A format without multisampling is left out, but a failed query still gets its line,
        // since samples then says nothing reliable.
        if (bOk && samples < 2) continue;
        out += "  format " + std::to_string(format);
        out += bOk ? " (" + std::to_string(samples) + " samples): " + DescribeSamplePositions(positions) + "\n"
                   : ": not reported\n";
    }
    for (int count : framebufferCounts) {
        int samples = 0;
        std::vector<SamplePoint> positions;
        out += "  framebuffer " + std::to_string(count) + " samples";
        // The call is the condition, so samples and positions are filled before the text that uses
        // them is built.
        out += FramebufferSamplePositions(count, &samples, &positions)
                   ? " (got " + std::to_string(samples) + "): " + DescribeSamplePositions(positions) + "\n"
                   : ": not reported\n";
    }
    return out;
}
