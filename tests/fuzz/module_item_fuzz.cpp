// A module item from a file, as music-trace --module reads it: refused with a ToolError, or
// loaded by the show's own initMusic and played for a few patterns without a sanitizer report.
#include <cstdint>
#include <vector>

#include "music/sequencer.h"
#include "tools/common/command.h"
#include "tools/introtool/music_tables.h"
#include "tools/modulec/modulec.h"

namespace {

constexpr uint32_t musicTicks = 1200;  // three patterns at speed 6

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> item(data, data + size);
    try {
        modulec::checkModuleItem(item, "fuzz.bin");
    } catch (const tools::ToolError&) {
        return 0;
    }
    try {
        const introtool::LoadedMusic music(item.data(), static_cast<uint32_t>(item.size()));
        for (uint32_t tick = 0; tick < musicTicks; ++tick) {
            musicTick();
        }
    } catch (const tools::ToolError&) {
        // more sample memory than one bank
    }
    return 0;
}
