// The --for-scene N of the scene commands: one of the show's three scenes, whose master camera
// is sceneMasterCameras[N - 1] (intro/scene_player.h).
#pragma once

#include <string>

#include "tools/common/command.h"

namespace contenttool {

inline int sceneNumberOption(const tools::Command& command, const std::string& value) {
    if (value != "1" && value != "2" && value != "3") {
        throw tools::ToolError(std::string(command.name) + ": --for-scene is 1, 2 or 3, not '" +
                               value + "'");
    }
    return value[0] - '0';
}

}  // namespace contenttool
