// scene-compile: a scene description to its mesh data and keyframer data chunks.
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/contenttool/scene_number.h"
#include "tools/scenec/scene_compiler.h"
#include "tools/scenec/show_scenes.h"

namespace {

// Compiles a scene description into a mesh chunk and a keyframer chunk. With --for-scene it also
// compares the compiled master camera and length with those of the show's scene, and a mismatch
// fails at the line of the description that caused it. Both chunks are written only after the
// compile and these checks have passed.
int sceneCompile(int argc, char** argv);

const tools::Command command{
    "scene-compile", "SCENE.txt MESH.chunk KEYFRAMER.chunk [--for-scene N]",
    "compiles a scene description into its two chunks", sceneCompile,
    "--for-scene N (1..3) also refuses a description whose master camera is not the one the\n"
    "show looks through in scene N (1, 1 and 3), or whose frames do not last the part's\n"
    "length (150, 150 and 200 frames): the build compiles the show's scenes so.\n"};
const tools::CommandRegistrar registrar(command);

int sceneCompile(int argc, char** argv) {
    const tools::Arguments arguments =
        tools::parseArguments(command, argc, argv, {"--for-scene"}, 3);
    // 0 means that the option was not given; sceneNumberOption returns 1 to 3, so the two cannot
    // be confused.
    int forScene = 0;
    for (const auto& [option, value] : arguments.options) {  // --for-scene
        forScene = contenttool::sceneNumberOption(command, value);
    }
    const std::vector<std::string>& positional = arguments.positional;
    const std::string& path = positional[0];
    const scenec::CompiledScene scene = scenec::compileScene(tools::readTextFile(path), path);
    if (forScene != 0) {
        const scenec::ShowScene show = scenec::showScene(forScene);
        const std::string inScene = " in scene " + std::to_string(forScene);
        // The cast makes both sides unsigned; a negative number would become a very large one and
        // so differ from a small camera number.
        if (static_cast<uint32_t>(scene.masterCamera) != show.camera) {
            // masterLine is kept by the compiler, so the error points into the description
            // although the check runs on the compiled scene.
            tools::failAt(path, scene.masterLine,
                          "master " + std::to_string(scene.masterCamera) +
                              ", but the show looks through camera " + std::to_string(show.camera) +
                              inScene + ": number that camera " + std::to_string(show.camera));
        }
        // The length is compared in ticks, the unit of the part's length, with the frames
        // converted at the show's own frame rate.
        const uint32_t ticks =
            scenec::ticksOfFrames(scene.startFrame, scene.endFrame, show.frameRate);
        if (ticks != show.ticks) {
            tools::failAt(path, scene.framesLine,
                          "frames " + std::to_string(scene.startFrame) + " " +
                              std::to_string(scene.endFrame) + " last " + std::to_string(ticks) +
                              " ticks" + inScene + ", whose part lasts " +
                              std::to_string(show.ticks) + " (frames START START+" +
                              std::to_string(show.frames) + "), in step with the music");
        }
    }
    tools::writeFileAtomically(positional[1], scene.meshChunk);
    tools::writeFileAtomically(positional[2], scene.keyframerChunk);
    return 0;
}

}  // namespace
