// Materials, limits, default tracks and the framing camera of imported scenes.
#include "tools/sceneimport/scene_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/clipper.h"
#include "tools/common/files.h"
#include "tools/sceneimport/scene_import.h"

namespace sceneimport {

// Declared as not returning, so callers go straight on after the call as if the condition they
// tested were false.
void SceneBuilder::refuse(const std::string& what) const {
    tools::failAt(path_, 0, what);
}

// The answer is remembered by name, so a repeated name gets the same texture and no second note.
// With "wood3", "glass" and "stone" the results are 3, 1 and 2: a name with its own digit does not
// advance the counter.
int SceneBuilder::material(const std::string& name) {
    const auto found = materials_.find(name);
    if (found != materials_.end()) {
        return found->second;
    }
    int texture = 0;
    // Just the last character counts: "part12" takes 2, and "part10" is numbered in order.
    if (!name.empty() && name.back() >= '1' && name.back() <= '5') {
        texture = name.back() - '0';
    } else {
        texture = std::min(nextMaterial_++, 5);
        note("material '" + name + "' takes texture " + std::to_string(texture) +
             " (a name ending in 1..5 chooses one)");
    }
    materials_[name] = texture;
    return texture;
}

// Set the object's name first, as the messages use it. The vertices come by value because their
// texture coordinates are changed here before they are stored.
void SceneBuilder::setGeometry(scenec::ObjectDescription& object,
                               std::vector<scenec::Vertex> vertices,
                               const std::vector<scenec::Triangle>& faces) {
    const std::string what = "mesh " + object.name;
    if (vertices.empty() || faces.empty()) {
        refuse(what + " has no faces");
    }
    if (vertices.size() > scenec::maxMeshVertices || faces.size() > scenec::maxMeshFaces) {
        refuse(what + " has " + std::to_string(vertices.size()) + " vertices and " +
               std::to_string(faces.size()) + " faces; the show draws at most " +
               std::to_string(scenec::maxMeshVertices) + " of each per mesh (split it in the 3D " +
               "program)");
    }
    // One divisor serves all three axes, so the largest absolute coordinate of the mesh decides
    // it.
    float largest = 0;
    double uSum = 0, vSum = 0;
    for (const scenec::Vertex& v : vertices) {
        largest = std::max({largest, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        uSum += v.u;
        vSum += v.v;
    }
    // Stored coordinates are 16-bit: value x divisor within 32767.
    if (largest * 32 > 32767) {
        // Rounding down keeps the product in range: a reach of 2000 gives 16, and 2000 x 16 =
        // 32000, where 32 would give 64000.
        const int divisor = static_cast<int>(32767 / largest);
        if (divisor < 1) {
            refuse(what + " reaches " + std::to_string(largest) +
                   " units from its origin; the show stores at most 32767 (try --scale)");
        }
        object.divisor = divisor;
        note(what + ": stored with " + std::to_string(divisor) + " steps per unit to fit");
    }
    // All vertices move by the same whole number of pages, so the mapping across each face is
    // unchanged. A mean u of 3.4 takes 3 off every u; a mean of -0.25 floors to -1 and adds 1. The
    // check for empty vertices above keeps the division valid.
    const float du = static_cast<float>(std::floor(uSum / vertices.size()));
    const float dv = static_cast<float>(std::floor(vSum / vertices.size()));
    for (scenec::Vertex& v : vertices) {
        v.u -= du;
        v.v -= dv;
    }
    object.geometry.vertices = std::move(vertices);
    object.geometry.faces = faces;
}

scenec::KeyDescription SceneBuilder::key(uint32_t frame, std::array<float, 4> value) {
    scenec::KeyDescription key;
    key.frame = frame;
    key.value = value;
    return key;
}

// Set the type and any imported tracks before calling this: the type selects the kinds, and tracks
// that already have keys are left alone.
void SceneBuilder::completeTracks(scenec::ObjectDescription& object, uint32_t frame,
                                  const std::array<float, 3>& position) {
    const auto add = [&](TrackKind kind, std::array<float, 4> value) {
        if (!object.tracks.count(kind) || object.tracks[kind].keys.empty()) {
            object.tracks[kind].keys = {key(frame, value)};
        }
    };
    // For a camera target this is the sole track added.
    add(TrackKind::position, {position[0], position[1], position[2], 0});
    if (object.type == ObjectType::mesh || object.type == ObjectType::dummy) {
        add(TrackKind::rotation, {0, 0, 0, 1});
        add(TrackKind::scale, {1, 1, 1, 0});
    } else if (object.type == ObjectType::camera) {
        add(TrackKind::fov, {60, 0, 0, 0});
        add(TrackKind::roll, {0, 0, 0, 0});
    }
}

// The points must be in the scene's final units and axes, and both numbers must be free, since
// neither is checked here.
void SceneBuilder::addFramingCamera(int32_t cameraNumber, int32_t targetNumber,
                                    const std::vector<std::array<float, 3>>& worldPoints) {
    // With no points the box stays at the origin, and the minimum radius of 1 still gives the
    // camera a distance.
    std::array<float, 3> low{0, 0, 0}, high{0, 0, 0};
    for (size_t i = 0; i < worldPoints.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            low[c] = i == 0 ? worldPoints[i][c] : std::min(low[c], worldPoints[i][c]);
            high[c] = i == 0 ? worldPoints[i][c] : std::max(high[c], worldPoints[i][c]);
        }
    }
    std::array<float, 3> centre{};
    float radius = 1;
    float reach = 0;  // from the centre to a corner
    for (int c = 0; c < 3; ++c) {
        centre[c] = (low[c] + high[c]) / 2;
        radius = std::max(radius, (high[c] - low[c]) / 2);
        // Adds up the squared half sides, so the root below is half the box's diagonal. A 2 x 2 x
        // 2 box has a radius of 1 and a reach of about 1.73.
        reach += (high[c] - low[c]) * (high[c] - low[c]) / 4;
    }
    reach = std::sqrt(reach);
    // In front and above, 4.27 radii away; a small scene would lie inside the near plane and
    // show nothing, so the camera stands back until all of it lies beyond.
    float away = 1;
    // The offsets used below are 4 radii forward and 1.5 up, hence this length.
    const float distance = std::sqrt(16.0f + 1.5f * 1.5f) * radius;
    if (distance - reach < nearPlaneZ + 1) {
        // Solves distance x away - reach = nearPlaneZ + 1, leaving one unit between the near plane
        // and the sphere around the box.
        away = (nearPlaneZ + 1 + reach) / distance;
        char size[32];
        std::snprintf(size, sizeof size, "%.3g", 2 * reach);
        note(std::string("the scene is only ") + size +
             " units across and the show draws nothing " + "nearer than " +
             std::to_string(static_cast<int>(nearPlaneZ)) +
             " units to the camera: the camera stands back (--scale makes the scene larger)");
    }
    scenec::ObjectDescription camera;
    camera.type = ObjectType::camera;
    camera.number = cameraNumber;
    camera.name = "camera";
    camera.target = targetNumber;
    completeTracks(camera, scene.startFrame,
                   {centre[0], centre[1] - 4 * radius * away, centre[2] + 1.5f * radius * away});
    scenec::ObjectDescription target;
    target.type = ObjectType::cameraTarget;
    target.number = targetNumber;
    target.name = "target";
    target.target = cameraNumber;
    completeTracks(target, scene.startFrame, centre);
    scene.objects.insert(scene.objects.begin(), {camera, target});
    scene.master = cameraNumber;
    note("no camera: one looks at the scene from the front and above");
}

// Swaps two object numbers throughout the scene, so numbers stay unique. With master 7 and a
// wanted 2, object 7 becomes 2, object 2 becomes 7, and links to either follow. Without a master
// nothing changes.
void numberMasterCamera(scenec::SceneDescription& scene, int32_t number,
                        std::vector<std::string>& notes) {
    const int32_t old = scene.master;
    if (old < 0 || old == number) {
        return;
    }
    // Both directions are decided in one test; two separate passes would turn the first result
    // back again.
    const auto renumber = [&](int32_t& n) {
        if (n == old) {
            n = number;
        } else if (n == number) {
            n = old;
        }
    };
    std::string name;
    for (scenec::ObjectDescription& object : scene.objects) {
        // Must come before the renumbering below, after which this object no longer bears the old
        // number.
        if (object.number == old) {
            name = object.name;
        }
        renumber(object.number);
        renumber(object.parent);
        renumber(object.target);
    }
    scene.master = number;
    notes.push_back("camera '" + name + "' is object " + std::to_string(number) + " (was " +
                    std::to_string(old) + "): the camera the show looks through");
}

}  // namespace sceneimport
