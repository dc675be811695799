// The scenes' motion: one step per frame moves exactly what the drawn scene animates.
#include <gtest/gtest.h>

#include <climits>

#include "scenes/SceneMotion.h"

namespace {

TEST(SceneMotion, OneStepMovesWhatTheSceneAnimates) {
    struct Case {
        const char* what;
        bool model, spin;
        unsigned mode;
        int spinFrame;
        float grid, phaseA, phaseB, targetY;
    } cases[] = {
        {"grid, spinning", false, true, 0, 1, 0.05f, 0.0f, 0.0f, 7.0f},
        {"grid, spin off", false, false, 2, 0, 0.05f, 0.0f, 0.0f, 7.0f},
        {"model, target the origin", true, true, 0, 1, 0.0f, 0.006f, 0.008f, 0.0f},
        {"model, mode 1", true, true, 1, 1, 0.0f, 0.006f, 0.008f, 0.0f},
        {"model, target the look-at point", true, false, 2, 0, 0.0f, 0.006f, 0.008f, 2.5f},
    };
    for (const Case& c : cases) {
        SceneMotion m;
        // Starting at 7 tells an untouched target from a written one: the grid rows keep 7, modes
        // 0 and 1 write 0, and mode 2 takes 2.5 from the look-at point.
        m.fLightTarget[1] = 7.0f;
        SceneStep step;
        step.bModelScene = c.model;
        step.bSpin = c.spin;
        step.nLightTargetMode = c.mode;
        step.lookAt[1] = 2.5;
        AdvanceSceneMotion(&m, step);
        EXPECT_EQ(m.nSpinFrame, c.spinFrame) << c.what;
        // Exact comparison holds because a fresh motion takes one step from zero, and 0 + 0.05f is
        // 0.05f itself.
        EXPECT_EQ(m.fGridAngle, c.grid) << c.what;
        EXPECT_EQ(m.fOrbitPhaseA, c.phaseA) << c.what;
        EXPECT_EQ(m.fOrbitPhaseB, c.phaseB) << c.what;
        EXPECT_EQ(m.fLightTarget[1], c.targetY) << c.what;
    }
}

TEST(SceneMotion, StepsAccumulateInSinglePrecisionAndTheSpinWraps) {
    SceneMotion m;
    m.nSpinFrame = INT_MAX;
    SceneStep grid;
    float fExpected = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        AdvanceSceneMotion(&m, grid);
        // The sum repeats the same float additions, since rounding builds up over 1000 steps and a
        // single product could differ in the last bits.
        fExpected = fExpected + 0.05f;
    }
    EXPECT_EQ(m.fGridAngle, fExpected) << "each step adds the float 0.05";
    // The first step takes INT_MAX to INT_MIN, and the other 999 count up from there.
    EXPECT_EQ(m.nSpinFrame, INT_MIN + 999) << "the counter wraps instead of overflowing";
}

}  // namespace
