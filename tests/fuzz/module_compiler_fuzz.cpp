// The module compiler on any text, and the player on every module it accepts: a score is
// either rejected with a ToolError or compiles to a module that loads and plays.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "music/init_music.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_driver.h"
#include "tools/common/command.h"
#include "tools/common/quiet_sound_driver.h"
#include "tools/modulec/modulec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    std::vector<uint8_t> module;
    try {
        module = modulec::buildModule(
            modulec::parseScore(std::string(reinterpret_cast<const char*>(data), size), "f"));
    } catch (const tools::ToolError&) {
        return 0;
    }
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    buildSineTable();
    soundDriver = &tools::quietSoundDriver;
    sampleMemoryBanks = 4;
    setMasterVolume(255);
    uint8_t* copy = regionAt<uint8_t>(region::moduleCopy);
    std::memcpy(copy, module.data(), module.size());
    if (initMusic(copy, regionAt<uint8_t>(region::patternRegion),
                  regionAt<uint8_t>(region::sampleRegion), 0, 0, 0) != 0) {
        __builtin_trap();  // the compiler asks for at most the banks it fills
    }
    for (int tick = 0; tick < 800; ++tick) {
        musicTick();
    }
    return 0;
}
