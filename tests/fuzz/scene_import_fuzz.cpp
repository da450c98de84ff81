// The 3DS importer on any file: a description the scene compiler takes or refuses with a
// ToolError, or the import itself ends in one. (OBJ and glTF are assimp's to read.)
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/scenec/scene_compiler.h"
#include "tools/sceneimport/scene_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    std::vector<std::string> notes;
    try {
        const scenec::SceneDescription scene =
            sceneimport::import3ds(std::vector<uint8_t>(data, data + size), "fuzz.3ds", {}, notes);
        scenec::compileScene(scenec::formatScene(scene, ""), "fuzz.scene");
    } catch (const tools::ToolError&) {
    }
    return 0;
}
