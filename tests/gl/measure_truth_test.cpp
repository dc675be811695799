// The truth against exact geometry, and the sample positions GL reports: a flat triangle whose
// covered area per pixel is known exactly comes out of the 64 passes within 2 levels of that
// area everywhere, and a single pass does not; every framebuffer count and window format
// reports one position per sample, each inside the pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "measure/CoveredArea.h"
#include "measure/SamplePositions.h"
#include "measure/Truth.h"
#include "multisample/FormatList.h"
#include "platform/offscreen_gl.h"
#include "platform/pixel_format.h"
#include "scene_test_gl.h"

namespace {

using scenetest::kSize;

// Edges at about 20, 69 and 122 degrees, none near an axis or a diagonal, where the ordered
// 8 x 8 grid's own error stays near one level; the corners lie off the pixel grid.
const AreaPoint kTriangle[3] = {{25.0274, 22.4649}, {192.9891, 85.4505}, {102.7753, 229.7925}};
const double kColour[3] = {0.5, 0.4, 0.3};

// Draws the triangle on black over the whole pbuffer, window coordinates as object coordinates,
// with the picture moved by (dx, dy) pixels.
void DrawTriangle(double dx, double dy) {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    ShiftProjectionByPixels(dx, dy, kSize, kSize);
    glOrtho(0, kSize, 0, kSize, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_MULTISAMPLE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3d(kColour[0], kColour[1], kColour[2]);
    glBegin(GL_TRIANGLES);
    for (const AreaPoint& p : kTriangle) glVertex2d(p.x, p.y);
    glEnd();
}

// The largest difference, in levels, between a picture (rows top to bottom) and the exact
// covered area times the colour, and where it is.
double WorstAgainstExact(const RgbPicture& picture, int* pnX, int* pnY) {
    std::vector<double> cover = TriangleCoverage(kTriangle, kSize, kSize);
    double worst = 0;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            unsigned c = picture.At(i, kSize - 1 - j);
            const int got[3] = {int(c >> 16), int((c >> 8) & 255), int(c & 255)};
            for (int k = 0; k < 3; ++k) {
                double d = std::fabs(got[k] - cover[static_cast<size_t>(j) * kSize + i] * kColour[k] * 255.0);
                if (d > worst) {
                    worst = d;
                    *pnX = i;
                    *pnY = j;
                }
            }
        }
    return worst;
}

struct MeasureGLTest : scenetest::GLFixture {};

TEST_F(MeasureGLTest, TheTruthIsWithinTwoLevelsOfTheExactAreaAndOneSampleIsNot) {
    RgbPicture truth;
    ASSERT_TRUE(RenderTruth(0, 0, kSize, kSize, DrawTriangle, &truth));
    ASSERT_EQ(truth.width, kSize);
    int x = 0, y = 0;
    double worst = WorstAgainstExact(truth, &x, &y);
    EXPECT_LE(worst, 2.0) << "the truth is " << worst << " levels off at pixel " << x << "," << y;

    // The same triangle with one sample at each pixel's centre.
    CTruthAccumulator one;
    one.Begin(kSize, kSize);
    DrawTriangle(0, 0);
    ASSERT_TRUE(one.AddReadBuffer(0, 0));
    double worstOff = WorstAgainstExact(one.Average(), &x, &y);
    EXPECT_GT(worstOff, 2.0) << "a single sample per pixel cannot be the truth";
    EXPECT_GT(worstOff, 20.0) << "hard edges are far from the area";
}

TEST_F(MeasureGLTest, EveryFramebufferCountReportsItsSamplesInsideThePixel) {
    if (!CanQuerySamplePositions()) GTEST_SKIP() << "no sample-position query here";
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    ASSERT_GE(maxSamples, 1);
    for (int asked = 2; asked <= maxSamples; asked *= 2) {
        int got = 0;
        std::vector<SamplePoint> positions;
        ASSERT_TRUE(FramebufferSamplePositions(asked, &got, &positions)) << asked;
        EXPECT_GE(got, asked);
        ASSERT_EQ(static_cast<int>(positions.size()), got) << "one position per sample";
        std::set<std::pair<float, float>> distinct;
        for (const SamplePoint& p : positions) {
            EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << p.x << "," << p.y;
            distinct.insert({p.x, p.y});
        }
        EXPECT_EQ(distinct.size(), positions.size()) << "samples at " << DescribeSamplePositions(positions);
    }
    // The pbuffer itself is bound again, with no samples.
    int samples = -1;
    std::vector<SamplePoint> positions;
    ASSERT_TRUE(CurrentSamplePositions(&samples, &positions));
    EXPECT_EQ(samples, 0);
    EXPECT_TRUE(positions.empty());
}

TEST_F(MeasureGLTest, EveryMultisampleWindowFormatReportsItsSamplesAndTheContextComesBack) {
    if (!CanQuerySamplePositions()) GTEST_SKIP() << "no sample-position query here";
    const std::vector<FBConfigRecord>& configs = ScreenFBConfigRecords();
    std::vector<int> formats = AcceptedMultisampleFormats(configs);
    int measured = 0;
    for (int format : formats) {
        const FBConfigRecord& record = configs[static_cast<size_t>(format - 1)];
        if (record.samples < 2) continue;
        int samples = 0;
        std::vector<SamplePoint> positions;
        ASSERT_TRUE(FormatSamplePositions(format, &samples, &positions)) << "format " << format;
        EXPECT_EQ(samples, record.samples) << "format " << format;
        ASSERT_EQ(static_cast<int>(positions.size()), samples);
        for (const SamplePoint& p : positions)
            EXPECT_TRUE(p.x > 0 && p.x < 1 && p.y > 0 && p.y < 1) << "format " << format << ": " << p.x << "," << p.y;
        ++measured;
        // The offscreen context is current again: a single-sample surface that draws.
        GLint current = -1;
        glGetIntegerv(GL_SAMPLES, &current);
        ASSERT_EQ(current, 0) << "after format " << format;
    }
    if (measured == 0) GTEST_SKIP() << "the display offers no multisample window format";
    DrawTriangle(0, 0);
    unsigned char centre[4] = {};
    glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    EXPECT_NEAR(centre[0], 128, 1) << "the offscreen context draws after the queries";
    EXPECT_FALSE(FormatSamplePositions(static_cast<int>(configs.size()) + 1, nullptr, nullptr));
}

}  // namespace
