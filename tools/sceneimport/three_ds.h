// The 3DS file as the scene importer reads it: the editor's meshes, cameras and material names,
// and the keyframer's hierarchy and tracks (every key with its spline and ease values).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sceneimport {

using Vector3 = std::array<float, 3>;

struct Mesh3ds {
    std::string name;
    std::vector<Vector3> vertices;  // world space at the editor's pose
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<std::string> faceMaterials;                            // per face; empty name: none
    std::array<float, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // axes x, y, z, origin
};

struct Camera3ds {
    std::string name;
    Vector3 position{};
    Vector3 target{};
    float rollDegrees = 0;
    float lensMillimetres = 50;
};

struct Key3ds {
    uint32_t frame = 0;
    float tension = 0, continuity = 0, bias = 0, easeTo = 0, easeFrom = 0;
    std::array<float, 4> value{};  // position, scale: x y z; rotation: angle (radians), axis;
                                   // fov, roll: degrees
};

enum class NodeKind { object, camera, target };

struct Node3ds {
    NodeKind kind = NodeKind::object;
    int id = -1;           // the node's number (0xB030), -1 when the file gives none
    int parent = -1;       // the parent's number, -1 for a root
    std::string name;      // the editor object it animates ("$$$DUMMY" for a dummy)
    std::string instance;  // a dummy's own name
    Vector3 pivot{};
    std::vector<Key3ds> position, rotation, scale, fov, roll;
};

struct File3ds {
    std::vector<Mesh3ds> meshes;
    std::vector<Camera3ds> cameras;
    std::vector<Node3ds> nodes;
    bool hasSegment = false;
    uint32_t startFrame = 0, endFrame = 0;
};

// Throws tools::ToolError "PATH: WHAT" for anything that is not a 3DS file or breaks its chunk
// structure; unknown chunks are passed over.
File3ds read3ds(const std::vector<uint8_t>& bytes, const std::string& path);

}  // namespace sceneimport
