// The scene engine's per-scene references and per-frame results.
#include "scene/scene_state.h"

#include "scene/keyframer.h"
#include "scene/scene_object.h"

ObjectList* currentObjectList = nullptr;
KeyframerHeader* currentKeyframerData = nullptr;
uint32_t currentFrame = 0;

Matrix4 viewMatrix = identityMatrix;
float projScaleH = 0;
float projScaleV = 0;
