// The one step of the scenes' motion per frame.
#include "scenes/SceneMotion.h"

void AdvanceSceneMotion(SceneMotion* pMotion, const SceneStep& step) {
    if (step.bSpin) {
        // Added as unsigned because signed overflow is undefined; 2147483647 is followed by
        // -2147483648.
        pMotion->nSpinFrame = static_cast<int>(static_cast<unsigned int>(pMotion->nSpinFrame) + 1u);
    }
    // The scene not drawn keeps its values and later resumes from them.
    if (step.bModelScene) {
        pMotion->fOrbitPhaseA = pMotion->fOrbitPhaseA + 0.006f;
        pMotion->fOrbitPhaseB = pMotion->fOrbitPhaseB + 0.008f;
        // Mode 1 also lands in the else branch, so its line ends at the origin.
        if (step.nLightTargetMode == 2) {
            for (int i = 0; i < 3; ++i) pMotion->fLightTarget[i] = static_cast<float>(step.lookAt[i]);
        } else {
            for (float& f : pMotion->fLightTarget) f = 0.0f;
        }
    } else {
        pMotion->fGridAngle = pMotion->fGridAngle + 0.05f;
    }
}
