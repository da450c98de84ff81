// The keyframer data: tracks of keys, stored and expanded in place in keyframerRegion, and the
// rotation keys' orientations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/matrix.h"

inline constexpr uint32_t keyframerRegionSize = 64 * 1024;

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

// Grows every key of the keyframer data in keyframerRegion from 72 to 136 bytes, in place.
void expandKeyframerData();

// Fills rotationMatrix of every key of every Rotation track of currentKeyframerData.
void setupScene();

// The rotation by angle about axis (normalised in place); row-vector convention.
Matrix4 axisAngleMatrix(float axis[3], float angle);
