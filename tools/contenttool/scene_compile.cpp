// scene-compile: a scene description to its mesh data and keyframer data chunks.
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/scenec/scene_compiler.h"

namespace {

int sceneCompile(int argc, char** argv);

const tools::Command command{"scene-compile", "SCENE.txt MESH.chunk KEYFRAMER.chunk",
                             "compiles a scene description into its two chunks", sceneCompile};
const tools::CommandRegistrar registrar(command);

int sceneCompile(int argc, char** argv) {
    tools::expectArguments(command, argc, 4);
    const scenec::CompiledScene scene = scenec::compileScene(tools::readTextFile(argv[1]), argv[1]);
    tools::writeFileAtomically(argv[2], scene.meshChunk);
    tools::writeFileAtomically(argv[3], scene.keyframerChunk);
    return 0;
}

}  // namespace
