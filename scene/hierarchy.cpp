// Object matrices: each object's local matrix, and the chain of its ancestors on demand.
#include "scene/hierarchy.h"

#include "core/fatal_error.h"
#include "scene/keyframer.h"
#include "scene/scene_lookup.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace {

// The engine's one ancestorMatrix result, overwritten by every call.
Matrix4 ancestorResult;

[[noreturn]] void invalidHierarchy() {
    reportFatalError("invalid hierarchy -> 3ds error :)\r\n");
}

}  // namespace

void buildLocalMatrices() {
    SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        SceneObject& o = objects[i];
        const Matrix4 t = translationMatrix(o.position[0], o.position[1], o.position[2]);
        if (o.type == ObjectType::camera || o.type == ObjectType::cameraTarget) {
            o.localMatrix = t;
            continue;
        }
        const Matrix4 p = translationMatrix(-o.pivot[0], -o.pivot[1], -o.pivot[2]);
        const Matrix4 r = axisAngleMatrix(o.rotationAxis, o.rotationAngle);
        o.localMatrix = ((p * o.keyRotation) * r) * t;
    }
}

const Matrix4& ancestorMatrix(int32_t start) {
    const SceneObject* objects = currentObjectList->objects();
    const uint32_t count = currentObjectList->objectCount;
    Matrix4 m = identityMatrix;
    int32_t n = start;
    // A chain that climbs more levels than there are objects has come back on itself: a cycle
    // is as broken a hierarchy as a missing parent, and would never end.
    for (uint32_t level = 0; level <= count; ++level) {
        bool found = false;
        int32_t parent = -1;
        for (uint32_t i = 0; i < count; ++i) {
            if (objects[i].objectNumber != n) {
                continue;
            }
            if (n != start) {
                m = m * objects[i].localMatrix;
            }
            parent = objects[i].parentNumber;
            found = true;
        }
        if (!found) {
            invalidHierarchy();
        }
        if (parent == -1) {
            ancestorResult = m;
            return ancestorResult;
        }
        n = parent;
    }
    invalidHierarchy();
}
