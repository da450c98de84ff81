// scene-compile: a scene description to its mesh data and keyframer data chunks.
#include <string>
#include <vector>

#include "intro/scene_player.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/scenec/scene_compiler.h"

namespace {

int sceneCompile(int argc, char** argv);

const tools::Command command{
    "scene-compile", "SCENE.txt MESH.chunk KEYFRAMER.chunk [--for-scene N]",
    "compiles a scene description into its two chunks", sceneCompile,
    "--for-scene N (1..3) also refuses a description whose master camera is not the one the\n"
    "show looks through in scene N (1, 1 and 3): the build compiles the show's scenes so.\n"};
const tools::CommandRegistrar registrar(command);

int sceneCompile(int argc, char** argv) {
    std::vector<std::string> positional;
    int forScene = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--for-scene" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value != "1" && value != "2" && value != "3") {
                throw tools::ToolError("scene-compile: --for-scene is 1, 2 or 3, not '" + value +
                                       "'");
            }
            forScene = value[0] - '0';
        } else if (argument.rfind("--", 0) == 0) {
            throw tools::UsageError(std::string("usage: scene-compile ") + command.usage);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        throw tools::UsageError(std::string("usage: scene-compile ") + command.usage);
    }
    const std::string& path = positional[0];
    const scenec::CompiledScene scene = scenec::compileScene(tools::readTextFile(path), path);
    if (forScene != 0) {
        const uint32_t camera = sceneMasterCameras[forScene - 1];
        if (static_cast<uint32_t>(scene.masterCamera) != camera) {
            tools::failAt(path, scene.masterLine,
                          "master " + std::to_string(scene.masterCamera) +
                              ", but the show looks through camera " + std::to_string(camera) +
                              " in scene " + std::to_string(forScene) + ": number that camera " +
                              std::to_string(camera));
        }
    }
    tools::writeFileAtomically(positional[1], scene.meshChunk);
    tools::writeFileAtomically(positional[2], scene.keyframerChunk);
    return 0;
}

}  // namespace
