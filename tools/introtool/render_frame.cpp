// render-frame: a still of one 3D scene at a 16.16 frame number, as the show draws it before
// the overlay and the fade, for artists and as a test fixture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal_error.h"
#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/scene_player.h"
#include "intro/screen.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"
#include "tools/introtool/show_data.h"
#include "tools/scenec/scene_compiler.h"

namespace {

// Draws one frame of a 3D scene with the show's engine and saves the frame buffer twice, as raw
// bytes and as a PNG with the scene's palette. The scene number picks an entry of sceneParts; the
// geometry and motion come from the embedded scene or from a description compiled on the spot.
// BuiltTables has to exist before either route draws, and both routes report the scene's frame
// range so that a refused frame can be explained. Files are written only after the drawing
// succeeded.
int renderFrame(int argc, char** argv);

// Kept as a named string because the command below stores only its c_str() pointer; it must be
// defined first and live as long as the command.
const std::string renderFrameDetails =
    std::string(introtool::frameNumberHelp) +
    "--scene FILE.scene draws that description (compiled on the spot, no rebuild) with scene\n"
    "N's textures, from its own master camera.\n";
const tools::Command renderFrameCommand{
    "render-frame", "N FRAME OUT [--scene FILE.scene]",
    "writes 3D scene N (1..3) at frame FRAME as OUT.png and OUT.bin", renderFrame,
    renderFrameDetails.c_str()};
const tools::CommandRegistrar renderFrameRegistrar(renderFrameCommand);

// Ten digits always fit the 64-bit stoull, so the limit is tested before the value is narrowed.
// There is no lower bound: the caller has to refuse zero itself. The text in what becomes the
// middle of the message, as in "the scene is 1, 2 or 3, not '4'".
uint32_t parseNumber(const std::string& text, uint32_t limit, const std::string& what) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoull(text) > limit) {
        throw tools::ToolError("render-frame: " + what + ", not '" + text + "'");
    }
    return static_cast<uint32_t>(std::stoull(text));
}

// A still of a description compiled here, as renderSceneStill draws an embedded scene.
bool renderDescriptionStill(const std::string& path, const ScenePart& part, uint32_t frame,
                            SceneRange& range) {
    const scenec::CompiledScene compiled = scenec::compileScene(tools::readTextFile(path), path);
    masterCameraId = static_cast<uint32_t>(compiled.masterCamera);
    // A different camera is only a warning here, and the still is drawn. The message gets the
    // scene number from the position of part in sceneParts, so part must be an element of that
    // array and not a copy: element 2 gives scene 3.
    if (masterCameraId != part.masterCameraId) {
        std::fprintf(stderr,
                     "%s: master %u, but the show looks through camera %u in scene %d: the still "
                     "uses %u, the build refuses it\n",
                     path.c_str(), masterCameraId, part.masterCameraId,
                     static_cast<int>(&part - sceneParts) + 1, masterCameraId);
    }
    textureMap = part.textureMap;
    // The engine takes the data behind the chunk header, hence the shifted pointers and the
    // reduced size. compiled owns these bytes and stays in scope until the still is drawn.
    prepareScene(compiled.meshChunk.data() + mediaChunkHeaderSize,
                 compiled.keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(compiled.keyframerChunk.size() - mediaChunkHeaderSize));
    // Frame numbers become 16.16 by the shift: frame 75 is 4915200. The range is set before
    // drawing, so the caller can name it when the frame is refused.
    range =
        SceneRange{currentKeyframerData->startFrame << 16, currentKeyframerData->endFrame << 16};
    return renderPreparedStill(frame, range);
}

int renderFrame(int argc, char** argv) {
    std::string scenePath;
    // The option is recognised only as the last two arguments. Cutting argc to 4 lets the same
    // count check serve both forms.
    if (argc == 6 && std::string(argv[4]) == "--scene") {
        scenePath = argv[5];
        argc = 4;
    }
    tools::expectArguments(renderFrameCommand, argc, 4);
    const uint32_t scene = parseNumber(argv[1], 3, "the scene is 1, 2 or 3");
    // Without this test, scene - 1 would wrap around and index far outside sceneParts.
    if (scene == 0) {
        throw tools::ToolError("render-frame: the scene is 1, 2 or 3, not '0'");
    }
    const uint32_t frame = introtool::parseFrameNumber(argv[2], "render-frame");
    const ScenePart& part = sceneParts[scene - 1];
    const introtool::BuiltTables tables;
    SceneRange range{};
    const bool drawn = scenePath.empty() ? renderSceneStill(part, frame, range)
                                         : renderDescriptionStill(scenePath, part, frame, range);
    // endFixed is exclusive, so the message names the value one below it as the last frame: an end
    // of 4915200 is shown as 4915199.
    if (!drawn) {
        throw tools::ToolError(
            "render-frame: " + (scenePath.empty() ? "scene " + std::to_string(scene) : scenePath) +
            " has frames " + std::to_string(range.startFixed) + " to " +
            std::to_string(range.endFixed - 1) + " (16.16), not " + std::to_string(frame));
    }
    const std::string out = argv[3];
    tools::expectOutputStem("render-frame", out);
    tools::writeFileAtomically(out + ".bin", frameBuffer(), screenBytes);
    tools::IndexedImage image;
    image.width = screenWidth;
    image.height = screenHeight;
    image.pixels.assign(frameBuffer(), frameBuffer() + screenBytes);
    image.palette = introtool::dacPalette(scenePalette(), 0, 256);
    tools::writeIndexedPng(out + ".png", image);
    return 0;
}

}  // namespace

// Bad scene data end the command (render-frame, scene-dump), not the show: the engine's message
// and exit code 1.
void reportFatalError(const char* message) {
    std::fprintf(stderr, "introtool: bad scene data: %s", message);
    // Exits from inside the engine's call, so the code that writes the output is not reached.
    std::exit(1);
}
