// A scene's two chunks from files, as scene-dump reads them: refused with a ToolError, or
// prepared and evaluated by the scene engine, which may end with one of its own data messages.
// The input is a 32-bit frame number, the mesh chunk's size (16 bits), the mesh chunk and the
// keyframer chunk.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/data_space.h"
#include "core/fatal_error.h"
#include "core/show_state.h"
#include "scene/frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "tools/common/command.h"
#include "tools/scenec/chunk_check.h"

namespace {

std::jmp_buf fatalReturn;

// Prepares and evaluates the scene; false when the engine reported bad data. No object with a
// destructor lives here, as the engine's exit jumps back into this frame.
bool evaluate(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& keyframer,
              uint32_t frame) {
    if (setjmp(fatalReturn) != 0) {
        return false;
    }
    prepareScene(mesh.data() + mediaChunkHeaderSize, keyframer.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(keyframer.size() - mediaChunkHeaderSize));
    evaluateSceneFrame(frame);
    return true;
}

std::vector<uint8_t> space(region::requiredSize);

}  // namespace

void reportFatalError(const char*) {
    std::longjmp(fatalReturn, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) {
        return 0;
    }
    uint32_t frame;
    std::memcpy(&frame, data, sizeof frame);
    const size_t meshSize = std::min<size_t>(data[4] | data[5] << 8, size - 6);
    const std::vector<uint8_t> mesh(data + 6, data + 6 + meshSize);
    const std::vector<uint8_t> keyframer(data + 6 + meshSize, data + size);
    try {
        scenec::checkSceneChunks(mesh, "mesh.chunk", keyframer, "keyframer.chunk");
    } catch (const tools::ToolError&) {
        return 0;
    }
    flatDataSpace = space.data();
    masterCameraId = 1;
    evaluate(mesh, keyframer, frame);
    flatDataSpace = nullptr;
    return 0;
}
