// The scene's objects in memory: the 256-byte records, their mesh arrays and the ObjectList
// in meshRegion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/data_space.h"
#include "scene/matrix.h"

enum class ObjectType : uint32_t {
    mesh = 1,
    dummy = 2,
    camera = 3,
    cameraTarget = 4,
};

// The names the makers' tools use for object types ("mesh", "dummy", "camera", "target").
constexpr const char* objectTypeName(ObjectType type) {
    switch (type) {
        case ObjectType::mesh:
            return "mesh";
        case ObjectType::dummy:
            return "dummy";
        case ObjectType::camera:
            return "camera";
        case ObjectType::cameraTarget:
            return "target";
    }
    return "unknown";
}

// One object of a scene: the 256-byte record stored in the mesh data and kept in memory.
// Fields marked "run time" are rewritten by the engine every frame.
struct SceneObject {
    ObjectType type;
    int32_t parentNumber;  // objectNumber of the parent, -1 for a root
    int32_t objectNumber;
    float position[3];      // run time
    float rotationAxis[3];  // run time; a Camera keeps roll (degrees) and fov (degrees) here
    float rotationAngle;    // run time, radians
    float scale[3];         // run time; a Camera keeps targetNumber (i32) in scale[1]
    float pivot[3];
    uint32_t vertexCount;
    uint32_t faceCount;
    uint32_t vertices;      // run time: data-space offset of the MeshVertex array
    uint32_t faces;         // run time: data-space offset of the MeshFace array
    uint32_t vertexOffset;  // StoredVertex array, from the chunk's first byte
    uint32_t faceOffset;    // StoredFace array, from the chunk's first byte
    Matrix4 localMatrix;    // run time: relative to the parent
    Matrix4 keyRotation;    // run time: orientation of the rotation key at or before the frame
    uint8_t reserved[36];
    int32_t positionDivisor;

    float& roll() { return rotationAxis[0]; }
    float& fov() { return rotationAxis[1]; }
    float roll() const { return rotationAxis[0]; }
    float fov() const { return rotationAxis[1]; }
    // A Camera's target (a CameraTarget's camera), stored in the bits of scale[1].
    int32_t targetNumber() const {
        int32_t n;
        std::memcpy(&n, &scale[1], sizeof n);
        return n;
    }
    void setTargetNumber(int32_t n) { std::memcpy(&scale[1], &n, sizeof n); }
};
static_assert(sizeof(SceneObject) == 256);
static_assert(offsetof(SceneObject, type) == 0x00);
static_assert(offsetof(SceneObject, parentNumber) == 0x04);
static_assert(offsetof(SceneObject, objectNumber) == 0x08);
static_assert(offsetof(SceneObject, position) == 0x0C);
static_assert(offsetof(SceneObject, rotationAxis) == 0x18);
static_assert(offsetof(SceneObject, rotationAngle) == 0x24);
static_assert(offsetof(SceneObject, scale) == 0x28);
static_assert(offsetof(SceneObject, pivot) == 0x34);
static_assert(offsetof(SceneObject, vertexCount) == 0x40);
static_assert(offsetof(SceneObject, faceCount) == 0x44);
static_assert(offsetof(SceneObject, vertices) == 0x48);
static_assert(offsetof(SceneObject, faces) == 0x4C);
static_assert(offsetof(SceneObject, vertexOffset) == 0x50);
static_assert(offsetof(SceneObject, faceOffset) == 0x54);
static_assert(offsetof(SceneObject, localMatrix) == 0x58);
static_assert(offsetof(SceneObject, keyRotation) == 0x98);
static_assert(offsetof(SceneObject, reserved) == 0xD8);
static_assert(offsetof(SceneObject, positionDivisor) == 0xFC);

// A vertex in object space with its texture coordinates (1.0 spans a texture page).
struct MeshVertex {
    float x, y, z, u, v, aux0, aux1, aux2;
};
// A triangle: indices into the object's own MeshVertex array, its material (texture choice
// through textureMap) and the modelling tool's flags, carried but never interpreted.
struct MeshFace {
    int32_t indexA, indexB, indexC, material, faceFlags, reserved[3];
};
static_assert(sizeof(MeshVertex) == 32 && sizeof(MeshFace) == 32);

// The in-memory scene in meshRegion: the object count, the records in chunk order, then each
// Mesh's vertex and face arrays.
struct ObjectList {
    uint32_t objectCount;

    SceneObject* objects() {
        return reinterpret_cast<SceneObject*>(reinterpret_cast<uint8_t*>(this) + sizeof(uint32_t));
    }
    const SceneObject* objects() const {
        return reinterpret_cast<const SceneObject*>(reinterpret_cast<const uint8_t*>(this) +
                                                    sizeof(uint32_t));
    }
};

inline MeshVertex* meshVertices(const SceneObject& object) {
    return regionAt<MeshVertex>(object.vertices);
}
inline MeshFace* meshFaces(const SceneObject& object) {
    return regionAt<MeshFace>(object.faces);
}

inline constexpr uint32_t meshRegionSize = 128 * 1024;
