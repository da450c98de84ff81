// The scene compiler: a readable scene description to the two chunks the show embeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scenec/scene_description.h"

namespace scenec {

struct CompiledScene {
    std::vector<uint8_t> meshChunk;       // MediaChunk "mesh data"
    std::vector<uint8_t> keyframerChunk;  // MediaChunk "keyframer data"
    int32_t masterCamera = 0;             // the camera the description names as master
    int masterLine = 0;                   // the line of its 'master' statement
    uint32_t startFrame = 0;              // its 'frames' statement
    uint32_t endFrame = 0;
    int framesLine = 0;
};

// Parses, validates and lays out a description. fileName names it in error lines, which are
// thrown as tools::ToolError "FILE:LINE: object NAME (NUMBER): WHAT".
CompiledScene compileScene(const std::string& text, const std::string& fileName);

// A description as text that parseScene reads back to the same values (geometry as explicit
// vertex and face lines); `heading` (comment lines) comes first.
std::string formatScene(const SceneDescription& scene, const std::string& heading);

}  // namespace scenec
