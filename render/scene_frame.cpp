// runSceneFrame: evaluate the scene at a frame, then draw it.
#include "render/scene_frame.h"

#include "render/transform.h"
#include "scene/frame.h"

void runSceneFrame(uint32_t frame) {
    evaluateSceneFrame(frame);
    renderObjects();
}
