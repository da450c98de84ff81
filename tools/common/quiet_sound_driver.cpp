// The quiet Gravis-path driver of the tools.
#include "tools/common/quiet_sound_driver.h"

#include <vector>

namespace tools {

namespace {

constexpr uint32_t cardMemorySize = 1 << 20;

std::vector<uint8_t>& cardMemory() {
    static std::vector<uint8_t> memory(cardMemorySize);
    return memory;
}

}  // namespace

const SoundDriver quietSoundDriver = {
    [] {},
    [](uint32_t address, uint8_t value) { cardMemory()[address % cardMemorySize] = value; },
    [](const uint8_t*, uint32_t, uint32_t) {},
    [] {},
    [](uint32_t) {},
    [] {},
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace tools
