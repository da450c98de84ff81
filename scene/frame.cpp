// evaluateSceneFrame: the scene engine's steps of one frame, in their fixed order.
#include "scene/frame.h"

#include "scene/camera.h"
#include "scene/hierarchy.h"
#include "scene/scene_state.h"
#include "scene/tracks.h"

void evaluateSceneFrame(uint32_t frame) {
    // The engine computes in 32-bit floats throughout, so there is no FPU precision to restore
    // from the scene set-up.
    currentFrame = frame;
    evaluateTracks();
    buildLocalMatrices();
    setupCamera();
}
