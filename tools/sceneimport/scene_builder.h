// What both importers share: material names onto the five textures, meshes checked against
// the show's limits, single-key tracks, and a camera that frames the scene.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tools/scenec/scene_description.h"

namespace sceneimport {

class SceneBuilder {
  public:
    SceneBuilder(const std::string& path, std::vector<std::string>& notes)
        : path_(path), notes_(notes) {
        scene.fileName = path;
    }

    void note(const std::string& what) { notes_.push_back(what); }
    [[noreturn]] void refuse(const std::string& what) const;

    // A material name onto texture 1..5: a name ending in 1..5 takes that texture, the others
    // take 1, 2, ... in the order they are first met (one line each), and past five, 5.
    int material(const std::string& name);

    // Fills the object's geometry, checked against the show's limits: at most 1024 vertices
    // and faces, coordinates within the stored 16-bit values (a smaller divisor where needed),
    // texture coordinates moved by whole pages towards 0..1.
    void setGeometry(scenec::ObjectDescription& object, std::vector<scenec::Vertex> vertices,
                     const std::vector<scenec::Triangle>& faces);

    // One key at frame `frame` for each track the object's kind needs and does not have yet.
    void completeTracks(scenec::ObjectDescription& object, uint32_t frame,
                        const std::array<float, 3>& position);

    static scenec::KeyDescription key(uint32_t frame, std::array<float, 4> value);

    // A camera and its target looking at the meshes' world-space bounds from the front
    // (-y) and above.
    void addFramingCamera(int32_t cameraNumber, int32_t targetNumber,
                          const std::vector<std::array<float, 3>>& worldPoints);

    scenec::SceneDescription scene;

  private:
    const std::string& path_;
    std::vector<std::string>& notes_;
    std::map<std::string, int> materials_;
    int nextMaterial_ = 1;
};

}  // namespace sceneimport
