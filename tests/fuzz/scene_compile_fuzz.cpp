// The scene compiler on any text: it refuses it with a ToolError, or what it accepts plays in
// the scene engine without a fatal exit and without a fault.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/fatal_error.h"
#include "core/show_state.h"
#include "scene/frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tools/common/command.h"
#include "tools/scenec/scene_compiler.h"

void reportFatalError(const char* message) {
    std::fprintf(stderr, "a compiled scene ended the show: %s", message);
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> space(region::requiredSize);
    scenec::CompiledScene scene;
    try {
        scene = scenec::compileScene(std::string(data, data + size), "fuzz.scene");
    } catch (const tools::ToolError&) {
        return 0;
    }
    flatDataSpace = space.data();
    masterCameraId = static_cast<uint32_t>(scene.masterCamera);
    prepareScene(scene.meshChunk.data() + mediaChunkHeaderSize,
                 scene.keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(scene.keyframerChunk.size() - mediaChunkHeaderSize));
    const uint32_t start = currentKeyframerData->startFrame;
    const uint32_t end = currentKeyframerData->endFrame;
    for (int i = 0; i < 8; ++i) {
        evaluateSceneFrame(static_cast<uint32_t>((start + (end - start) * i / 8.0) * 65536));
    }
    return 0;
}
