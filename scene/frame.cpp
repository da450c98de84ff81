// runSceneFrame: one frame of the current scene, in the fixed order of its steps.
#include "render/transform.h"
#include "scene/scene_object.h"

void evaluateSceneFrame(uint32_t frame) {
    // The engine computes in 32-bit floats throughout, so there is no FPU precision to restore
    // from the scene set-up.
    currentFrame = frame;
    evaluateTracks();
    buildLocalMatrices();
    setupCamera();
}

void runSceneFrame(uint32_t frame) {
    evaluateSceneFrame(frame);
    renderObjects();
}
