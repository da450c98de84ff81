// Lookups shared by the engine's steps.
#pragma once

#include <cstdint>

#include "scene/scene_object.h"
#include "scene/scene_state.h"

// The last record of currentObjectList whose objectNumber is number, or nullptr.
inline SceneObject* findLastObject(int32_t number) {
    SceneObject* found = nullptr;
    SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        if (objects[i].objectNumber == number) {
            found = &objects[i];
        }
    }
    return found;
}
