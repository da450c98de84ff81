// The module compiler on any score: parsed, synthesised and laid out, or refused with a
// ToolError; a module it accepts must load in the show's own loader.
#include <cstdint>
#include <string>

#include "tools/common/command.h"
#include "tools/modulec/modulec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const modulec::Score score = modulec::parseScore(text, "fuzz.score");
        modulec::buildModuleItem(score);
    } catch (const tools::ToolError&) {
    }
    return 0;
}
