// The parsed form of a scene description, before validation and layout.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scene/keyframer.h"
#include "scene/scene_object.h"

namespace scenec {

struct Vertex {
    float x, y, z, u, v;
};
struct Triangle {
    int a, b, c, material;
};

// Per mesh, a quarter of the renderer's 4096 vertices and triangles: clipping appends two
// vertices and up to one more triangle for every triangle that crosses a clip plane.
inline constexpr size_t maxMeshVertices = 1024;
inline constexpr size_t maxMeshFaces = 1024;

// The word that starts a key of each track kind in a description, and back.
inline constexpr std::pair<TrackKind, const char*> trackKindWords[] = {
    {TrackKind::position, "position"}, {TrackKind::rotation, "rotation"},
    {TrackKind::scale, "scale"},       {TrackKind::fov, "fov"},
    {TrackKind::roll, "roll"},
};
inline const char* trackKindName(TrackKind kind) {
    for (const auto& [each, word] : trackKindWords) {
        if (each == kind) {
            return word;
        }
    }
    return "?";
}
inline std::optional<TrackKind> trackKindNamed(const std::string& word) {
    for (const auto& [kind, each] : trackKindWords) {
        if (word == each) {
            return kind;
        }
    }
    return std::nullopt;
}

// Every number of a description lies within this (far beyond any sensible scene, and small
// enough that no computation of the compiler outgrows 32-bit floats).
inline constexpr double largestValue = 1e7;

// Geometry in object units and texture pages (1.0 spans a page).
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<Triangle> faces;
};

struct KeyDescription {
    uint32_t frame = 0;
    std::array<float, 4> value{};  // rotation: angle in radians, then the axis
    float easeTo = 0;
    float easeFrom = 0;
    int line = 0;
};

struct TrackDescription {
    std::vector<KeyDescription> keys;
    int line = 0;
};

struct ObjectDescription {
    ObjectType type = ObjectType::mesh;
    int32_t number = 0;
    std::string name;
    int32_t parent = -1;
    int32_t target = -1;  // a Camera's target; a CameraTarget's camera
    std::array<float, 3> pivot{};
    int32_t divisor = 32;
    Geometry geometry;
    std::map<TrackKind, TrackDescription> tracks;
    int line = 0;
};

struct SceneDescription {
    std::string fileName;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    int framesLine = 0;
    int32_t master = -1;
    int masterLine = 0;
    std::vector<ObjectDescription> objects;
};

// A number within +-largestValue written as the whole word; false for anything else.
bool parseReal(const std::string& word, double& value);

SceneDescription parseScene(const std::string& text, const std::string& fileName);

// Throws the error line for an object: "FILE:LINE: object NAME (NUMBER): WHAT".
[[noreturn]] void failObject(const SceneDescription& scene, const ObjectDescription& object,
                             int line, const std::string& what);

}  // namespace scenec
