// The sound cards of the emulated PC, as a configured DOS machine has them: the cards that the
// ULTRASND and BLASTER variables of its environment name, at the ports they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace platform {

inline constexpr const char* defaultUltrasnd = "ULTRASND=240,1,1,11,7";
inline constexpr const char* defaultBlaster = "BLASTER=A220 I7 D1 T3";

// The environment the host hands the show: the user's, with --sound applied. Without a choice
// the user's settings stand, and the Gravis UltraSound default is added when neither variable
// is set; gus and sb keep (or add) their own variable and drop the other; none drops both.
std::vector<std::string> soundEnvironment(std::vector<std::string> environment, SoundCard choice,
                                          bool choiceGiven);

struct GravisSettings {
    uint16_t port = 0x220;
};
struct BlasterSettings {
    uint16_t port = 0x220;
    unsigned irq = 7;
    unsigned dma = 1;
};
// What a card's driver would read from the variables ("240,1,1,11,7"; "A220 I7 D1 T3", missing
// or unusable fields at their defaults); nothing when the variable is absent or names no port.
std::optional<GravisSettings> gravisSettings(const std::vector<std::string>& environment);
std::optional<BlasterSettings> blasterSettings(const std::vector<std::string>& environment);

// Attaches the named cards (and the DMA controller) unless the settings leave them out.
void installSoundCards(Machine& machine);

}  // namespace platform
