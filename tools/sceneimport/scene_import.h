// Meshes and animation from a 3D program into a scene description: OBJ and glTF through
// assimp (meshes, materials, the node hierarchy, a camera), 3DS through the tools' own reader
// (meshes, materials, cameras, and the keyframer's hierarchy and tracks with their keys).
#pragma once

#include <string>
#include <vector>

#include "tools/scenec/scene_description.h"

namespace sceneimport {

struct ImportOptions {
    float scale = 1;  // every length is multiplied by it
    char up = 0;      // 'y' or 'z': the file's up axis; 0: the format's (glTF, OBJ y; 3DS z)
};

// Each thing that does not map is one line in `notes`; a ToolError "PATH: WHAT" refuses a file
// that cannot be read or a mesh beyond the show's limits.
scenec::SceneDescription importScene(const std::string& path, const ImportOptions& options,
                                     std::vector<std::string>& notes);

// Gives the master camera the object number `number` (the camera the show looks through in the
// scene it is meant for); the object that had that number takes the camera's old one, and every
// parent and target follows. A line in `notes` when a number changed.
void numberMasterCamera(scenec::SceneDescription& scene, int32_t number,
                        std::vector<std::string>& notes);

// The same for a 3DS file already read.
scenec::SceneDescription import3ds(const std::vector<uint8_t>& bytes, const std::string& path,
                                   const ImportOptions& options, std::vector<std::string>& notes);

}  // namespace sceneimport
