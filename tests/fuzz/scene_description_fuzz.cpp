// The scene compiler on any description: two chunks, or a ToolError naming the line.
#include <cstdint>
#include <string>

#include "tools/common/command.h"
#include "tools/scenec/scene_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        scenec::compileScene(text, "fuzz.scene");
    } catch (const tools::ToolError&) {
    }
    return 0;
}
