// The scene engine's shared types: the embedded chunk container, the scene objects and their
// mesh arrays, the keyframer records, and the per-frame results that the renderer reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/data_space.h"
#include "scene/matrix.h"

// --- Embedded chunks --------------------------------------------------------------------------

// Header of every embedded scene chunk; the payload follows at offset 36.
struct MediaChunk {
    char id[16];    // "tirmak media" and four zero bytes
    char name[16];  // "mesh data" or "keyframer data", zero padded
    uint32_t length;
};
static_assert(sizeof(MediaChunk) == 36);
inline constexpr uint32_t mediaChunkHeaderSize = sizeof(MediaChunk);
inline constexpr char mediaChunkId[] = "tirmak media";
inline constexpr char meshChunkName[] = "mesh data";
inline constexpr char keyframerChunkName[] = "keyframer data";

// Geometry as stored in a mesh data chunk (little-endian, read with memcpy: unaligned).
struct StoredVertex {
    int16_t x, y, z, u, v, aux0, aux1, aux2;
};
struct StoredFace {
    int16_t indexA, indexB, indexC, material, faceFlags, reserved[3];
};
static_assert(sizeof(StoredVertex) == 16 && sizeof(StoredFace) == 16);

// Fixed divisors of the stored texture coordinates and auxiliary components.
inline constexpr float storedUvDivisor = 8192.0f;
inline constexpr float storedAuxDivisor = 32767.0f;

// --- Scene objects ----------------------------------------------------------------------------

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
inline constexpr uint32_t keyframerRegionSize = 64 * 1024;

// --- Keyframer data ---------------------------------------------------------------------------

enum class TrackKind : uint32_t {
    position = 1,  // x, y, z
    rotation = 2,  // angle (radians), then the axis; relative to the previous key
    scale = 3,     // x, y, z
    fov = 4,       // degrees
    roll = 5,      // degrees
};

struct KeyframerHeader {
    uint32_t trackCount;
    uint32_t startFrame;
    uint32_t endFrame;  // the scene plays while the frame is below it
};

struct Track {
    int32_t objectNumber;
    TrackKind kind;
    uint32_t keyCount;  // the keys follow the header
};

// A key as stored (72 bytes).
struct Key {
    uint32_t frame;
    float tension, continuity, bias;  // not read: the tangents are stored ready
    float easeTo, easeFrom;
    float value[4];
    float inTangent[4];
    float outTangent[4];
};
// A key in memory after expandKeyframerData (136 bytes).
struct ExpandedKey {
    Key key;
    Matrix4 rotationMatrix;  // Rotation tracks: the absolute orientation at this key
};
static_assert(sizeof(KeyframerHeader) == 12 && sizeof(Track) == 12);
static_assert(sizeof(Key) == 72 && sizeof(ExpandedKey) == 136);
static_assert(offsetof(Key, easeTo) == 16 && offsetof(Key, value) == 24);
static_assert(offsetof(Key, inTangent) == 40 && offsetof(Key, outTangent) == 56);

inline ExpandedKey* trackKeys(Track* track) {
    return reinterpret_cast<ExpandedKey*>(track + 1);
}
inline Track* nextTrack(Track* track) {
    return reinterpret_cast<Track*>(trackKeys(track) + track->keyCount);
}
inline Track* firstTrack(KeyframerHeader* data) {
    return reinterpret_cast<Track*>(data + 1);
}

// --- Engine state -----------------------------------------------------------------------------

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

// --- Operations -------------------------------------------------------------------------------

// Builds the ObjectList at destination (inside the flat data space) from a mesh data payload
// (offset 36 of its chunk; the stored array offsets count from the chunk's first byte).
void convertMeshData(const uint8_t* payload, uint8_t* destination);

// Grows every key of the keyframer data in keyframerRegion from 72 to 136 bytes, in place.
void expandKeyframerData();

// Fills rotationMatrix of every key of every Rotation track of currentKeyframerData.
void setupScene();

// The rotation by angle about axis (normalised in place); row-vector convention.
Matrix4 axisAngleMatrix(float axis[3], float angle);

// Eases a 16.16 segment parameter t by key a's ease-from and key b's ease-to (both 16.16).
uint32_t easeParameter(uint32_t t, uint32_t easeFrom, uint32_t easeTo);

// Writes every track's value at currentFrame into its object; ends the show on bad data.
void evaluateTracks();
void evaluateTrack(Track* track);

// Rebuilds the localMatrix of every object.
void buildLocalMatrices();

// Product of the local matrices of the object's parent, grandparent, ... root (the identity for
// a root). The result is overwritten by the next call. Ends the show on a broken chain.
const Matrix4& ancestorMatrix(int32_t objectNumber);

// viewMatrix, projScaleH and projScaleV from the master camera; ends the show on bad data.
void setupCamera();

// The scene player's set-up of a 3D part: the ObjectList into meshRegion, the keyframer payload
// copied into keyframerRegion and expanded, both references set, the rotation keys prepared.
void prepareScene(const uint8_t* meshPayload, const uint8_t* keyframerPayload,
                  uint32_t keyframerPayloadSize);

// Every object's state, viewMatrix and the projection scales at frame (16.16), without drawing.
void evaluateSceneFrame(uint32_t frame);
