// The palette ramp compiler on any source text: the slices, or a ToolError naming the line.
#include <cstdint>
#include <string>

#include "tools/common/command.h"
#include "tools/palette_ramps/palette_ramps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tools::compilePaletteRamps(text, "fuzz.txt", 6, 32);
    } catch (const tools::ToolError&) {
    }
    return 0;
}
