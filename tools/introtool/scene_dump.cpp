// scene-dump N FRAME: every object of embedded scene N after the scene engine evaluated the
// 16.16 frame number FRAME, as JSON; floats read back to the same 32-bit values.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/scene_player.h"
#include "scene/frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/introtool/show_data.h"
#include "tools/scenec/chunk_check.h"

namespace {

// Prepares one scene from its mesh and keyframer chunks, has the engine evaluate a single frame,
// and prints the resulting objects, view matrix and projection scales as JSON. Nothing is drawn.
// The chunks are the embedded ones or two files that pass a check first, and either way they sit
// in local vectors that last for the whole command. The engine leaves its results in globals, so
// the text is put together after the evaluation and before the data space is given up.
int sceneDump(int argc, char** argv);

const tools::Command command{"scene-dump", "N FRAME [MESH.chunk KEYFRAMER.chunk]",
                             "prints scene N (1..3) at frame FRAME as JSON; with two chunk files, "
                             "those in place of scene N's embedded chunks",
                             sceneDump, introtool::frameNumberHelp};
const tools::CommandRegistrar registrar(command);

// Nine significant digits are enough to get the same 32-bit float back: 0.1f is printed as
// 0.100000001. JSON has no way to write infinity or NaN, so those become null.
std::string real(float x) {
    if (!std::isfinite(x)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(x));
    return text;
}

std::string list(const float* values, int count) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        s += (i ? ", " : "") + real(values[i]);
    }
    return s + "]";
}

// Reads the matrix as 16 floats in a row, the second index running fastest, and prints one flat
// array.
std::string matrix(const Matrix4& m) {
    return list(&m.m[0][0], 16);
}

int sceneDump(int argc, char** argv) {
    // argc counts the command's name, so 3 is N FRAME and 5 adds both chunk files. Any other
    // count, such as a single chunk file, goes to the usage check.
    if (argc != 3 && argc != 5) {
        tools::expectArguments(command, argc, 3);
    }
    const std::string n = argv[1];
    if (n != "1" && n != "2" && n != "3") {
        throw tools::ToolError("scene-dump: N must be 1, 2 or 3, not '" + n + "'");
    }
    const int scene = n[0] - '1';
    const uint32_t frame = introtool::parseFrameNumber(argv[2], "scene-dump");
    // Relies on the order of EmbeddedItemId, where each scene's mesh is followed directly by its
    // keyframer: scene 3 has index 2, so its mesh is scene1Mesh + 4 and its keyframer one further.
    // Reordering the items would break this.
    const auto mesh = static_cast<EmbeddedItemId>(int(EmbeddedItemId::scene1Mesh) + 2 * scene);
    const auto keyframer = static_cast<EmbeddedItemId>(int(mesh) + 1);
    std::vector<uint8_t> meshChunk(embeddedItem(mesh), embeddedItem(mesh) + embeddedItemSize(mesh));
    std::vector<uint8_t> keyframerChunk(embeddedItem(keyframer),
                                        embeddedItem(keyframer) + embeddedItemSize(keyframer));
    // Files replace both chunks together and are checked as a pair before the engine reads them.
    // The embedded sizes are not tested in this case, so N then serves to choose the master camera
    // and to label the output.
    if (argc == 5) {
        meshChunk = tools::readFile(argv[3], tools::itemFile);
        keyframerChunk = tools::readFile(argv[4], tools::itemFile);
        scenec::checkSceneChunks(meshChunk, argv[3], keyframerChunk, argv[4]);
    } else if (meshChunk.size() <= mediaChunkHeaderSize ||
               keyframerChunk.size() <= mediaChunkHeaderSize) {
        throw tools::ToolError("scene-dump: scene " + n + " is not embedded");
    }

    // The space must stay in scope until the JSON is complete, as the engine works in it through
    // flatDataSpace.
    std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    masterCameraId = sceneParts[scene].masterCameraId;  // as the show sets it
    // The pointers skip the chunk headers, and the size is that of the keyframer data alone. This
    // has to come before the evaluation, which works on the prepared scene.
    prepareScene(meshChunk.data() + mediaChunkHeaderSize,
                 keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(keyframerChunk.size() - mediaChunkHeaderSize));
    evaluateSceneFrame(frame);

    std::string out = "{\n  \"scene\": " + n + ",\n  \"frame\": " + std::to_string(frame) +
                      ",\n  \"objects\": [\n";
    const SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        const SceneObject& o = objects[i];
        out += std::string("    {\"number\": ") + std::to_string(o.objectNumber) +
               ", \"type\": \"" + objectTypeName(o.type) +
               "\", \"parent\": " + std::to_string(o.parentNumber) +
               ",\n     \"position\": " + list(o.position, 3);
        // Every record has all the fields; a camera's roll and fov share the place of the axis.
        out += ", \"rotationAxis\": " + list(o.rotationAxis, 3) +
               ", \"rotationAngle\": " + real(o.rotationAngle) + ", \"scale\": " + list(o.scale, 3);
        // Only a camera record may be read through these accessors, because other types keep
        // different values in the same place.
        if (o.type == ObjectType::camera) {
            out += ",\n     \"roll\": " + real(o.roll()) + ", \"fov\": " + real(o.fov()) +
                   ", \"target\": " + std::to_string(o.targetNumber());
        }
        out += ",\n     \"keyRotation\": " + matrix(o.keyRotation);
        // A comma follows each object but the last, as JSON allows no trailing one. Writing the
        // test as i + 1 < count avoids a subtraction on an unsigned count.
        out += ",\n     \"localMatrix\": " + matrix(o.localMatrix) + "}" +
               (i + 1 < currentObjectList->objectCount ? ",\n" : "\n");
    }
    out += "  ],\n  \"viewMatrix\": " + matrix(viewMatrix) +
           ",\n  \"projScaleH\": " + real(projScaleH) + ",\n  \"projScaleV\": " + real(projScaleV) +
           "\n}\n";
    std::fputs(out.c_str(), stdout);
    // Cleared before the local vector is freed on return, so the global does not keep pointing at
    // released memory.
    flatDataSpace = nullptr;
    return 0;
}

}  // namespace
