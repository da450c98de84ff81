// A scene description as text, as parseScene reads it back: the header lines, then every object
// with its tracks and its geometry as explicit vertices and faces.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "tools/scenec/scene_compiler.h"

namespace scenec {
namespace {

// Shortest text that reads back to the same float.
std::string real(float value) {
    // Negative zero compares equal to 0 as well, so this test catches it before the sign can be
    // printed.
    if (value == 0) {
        return "0";  // and never "-0"
    }
    char text[32];
    // Nine significant digits are enough to identify a finite float, so the last round fits even
    // if the shorter ones did not. One third fails at 6 and 7 digits and stops at 8 with
    // 0.33333334, while 0.1 stops at once.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

// The word that opens an object's line. A type without a case of its own is written as a mesh.
const char* keyword(ObjectType type) {
    switch (type) {
        case ObjectType::camera:
            return "camera";
        case ObjectType::cameraTarget:
            return "target";
        case ObjectType::dummy:
            return "dummy";
        default:
            return "mesh";
    }
}

// One line per key, in the order the track holds them, such as "  position 0: 1 2 3 ease 0.5 0".
void writeTrack(std::string& out, TrackKind kind, const TrackDescription& track) {
    for (const KeyDescription& key : track.keys) {
        out += std::string("  ") + trackKindName(kind) + " " + std::to_string(key.frame) + ": ";
        switch (kind) {
            case TrackKind::position:
            case TrackKind::scale:
                out += real(key.value[0]) + " " + real(key.value[1]) + " " + real(key.value[2]);
                break;
            case TrackKind::rotation:
                // The angle is held in radians but written in degrees, so 1.5707964 comes out as
                // 90; the axis is written unchanged.
                out += real(static_cast<float>(key.value[0] * 180 / std::numbers::pi)) + " axis " +
                       real(key.value[1]) + " " + real(key.value[2]) + " " + real(key.value[3]);
                break;
            case TrackKind::fov:
            case TrackKind::roll:
                out += real(key.value[0]);
                break;
        }
        // Either ease value brings out both, since their order alone tells which is which.
        if (key.easeTo != 0 || key.easeFrom != 0) {
            out += " ease " + real(key.easeTo) + " " + real(key.easeFrom);
        }
        out += "\n";
    }
}

}  // namespace

// Writes without validating. The heading goes out as it stands, so it must end with its own line
// break or "frames" would run on from its last line.
std::string formatScene(const SceneDescription& scene, const std::string& heading) {
    std::string out = heading;
    out += "frames " + std::to_string(scene.startFrame) + " " + std::to_string(scene.endFrame) +
           "\nmaster " + std::to_string(scene.master) + "\n";
    for (const ObjectDescription& object : scene.objects) {
        out += std::string("\n") + keyword(object.type) + " " + std::to_string(object.number) +
               " " + object.name;
        // The camera's line alone carries the pairing; a target's link back to its camera is not
        // written.
        if (object.type == ObjectType::camera) {
            out += " target " + std::to_string(object.target);
        }
        if (object.parent >= 0) {
            out += " parent " + std::to_string(object.parent);
        }
        out += "\n";
        // The map is sorted by kind, so the text does not depend on the order in which tracks were
        // added.
        for (const auto& [kind, track] : object.tracks) {
            writeTrack(out, kind, track);
        }
        if (object.pivot != std::array<float, 3>{}) {
            out += "  pivot " + real(object.pivot[0]) + " " + real(object.pivot[1]) + " " +
                   real(object.pivot[2]) + "\n";
        }
        if (object.type == ObjectType::mesh) {
            // 32 is the value an ObjectDescription starts with, so only a differing divisor needs
            // a line.
            if (object.divisor != 32) {
                out += "  divisor " + std::to_string(object.divisor) + "\n";
            }
            for (const Vertex& v : object.geometry.vertices) {
                out += "  vertex " + real(v.x) + " " + real(v.y) + " " + real(v.z) + " " +
                       real(v.u) + " " + real(v.v) + "\n";
            }
            // Faces name vertices by their place in the list above, which is why the vertices keep
            // their order.
            for (const Triangle& f : object.geometry.faces) {
                out += "  face " + std::to_string(f.a) + " " + std::to_string(f.b) + " " +
                       std::to_string(f.c) + " material " + std::to_string(f.material) + "\n";
            }
        }
    }
    return out;
}

}  // namespace scenec
