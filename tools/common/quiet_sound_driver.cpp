// The quiet Gravis-path driver of the tools.
#include "tools/common/quiet_sound_driver.h"

#include <vector>

namespace tools {

namespace {

// Supplies a driver table in which only gusPokeDram has an effect, storing bytes in a zeroed array
// that is made at first use and shared by the whole process.
constexpr uint32_t cardMemorySize = 1 << 20;

std::vector<uint8_t>& cardMemory() {
    static std::vector<uint8_t> memory(cardMemorySize);
    return memory;
}

}  // namespace

// Addresses wrap at the memory size: 0x100005 writes byte 5. The sb entries are null, so a caller
// must keep to the gus ones.
const SoundDriver quietSoundDriver = {
    .gusInit = [] {},
    .gusPokeDram = [](uint32_t address,
                      uint8_t value) { cardMemory()[address % cardMemorySize] = value; },
    .gusUploadSample = [](const uint8_t*, uint32_t, uint32_t) {},
    .gusStartVoices = [] {},
    .gusSilenceVoice = [](uint32_t) {},
    .gusUpdateVoices = [] {},
    .sbStoreSample = nullptr,
    .sbLinearVolumes = nullptr,
    .sbStart = nullptr,
    .sbStop = nullptr,
};

}  // namespace tools
