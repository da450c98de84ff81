// The engine's per-scene references and per-frame results, which the renderer reads.
#pragma once

#include <cstdint>

#include "scene/keyframer.h"
#include "scene/matrix.h"
#include "scene/scene_object.h"

// The scene being played (the starts of meshRegion and keyframerRegion, set by the player).
extern ObjectList* currentObjectList;
extern KeyframerHeader* currentKeyframerData;
// The frame being evaluated, 16.16 fixed point.
extern uint32_t currentFrame;

// The camera of the frame: world to camera space (c0 down, c1 right, depth into the scene),
// and the perspective scales in pixels per unit of c1 / depth and c0 / depth.
extern Matrix4 viewMatrix;
extern float projScaleH;
extern float projScaleV;

// Width of the view window in pixels, shared with the renderer.
inline constexpr int viewWidth = 318;
