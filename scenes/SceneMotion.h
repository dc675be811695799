// Everything in the scenes that moves from frame to frame, held in one value: the scenes draw
// from it and never change it; the frame advances it once, after every pane of a frame is drawn.
#pragma once

struct SceneMotion {
    int nSpinFrame = 0;             // frames drawn while the model spin was on; the spin angle
    float fGridAngle = 0.0f;        // the quad grid's common cell angle, in degrees
    float fOrbitPhaseA = 0.0f;      // the two orbiting spheres' phases, in radians
    float fOrbitPhaseB = 0.0f;
    float fLightTarget[3] = {0.0f, 0.0f, 0.0f};  // where the light's line ends (the last frame's target)
};

// What one advance depends on besides the motion itself.
struct SceneStep {
    bool bModelScene = false;      // the model scene was drawn (else the quad grid)
    bool bSpin = true;             // the model spin is on (the right button turns it off)
    unsigned int nLightTargetMode = 0;
    double lookAt[3] = {0.0, 0.0, 0.0};  // the camera's look-at point of this frame
};

// One frame further: the spin counter (while spinning, wrapping instead of overflowing), the
// grid's angle (grid scene) or the spheres' phases (model scene), and the light's target for
// the next frame (the look-at point in light-target mode 2, else the origin).
void AdvanceSceneMotion(SceneMotion* pMotion, const SceneStep& step);
