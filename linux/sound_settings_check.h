// The card the show will look for against the card the machine has. The show reads ULTRASND
// and BLASTER at fixed character positions, keeping its defaults when the characters there are
// not digits; the machine places its card as a card's own driver reads the variable. Where the
// two readings part (ULTRASND=240, BLASTER=A220 I10 D1), the show finds no card and plays
// silent: the host says so before the show starts.
#pragma once

#include <optional>
#include <string>

#include "pc/machine.h"

namespace platform {

// One line without its "intro: " and line end, or nothing when the show will find the card (or
// the settings leave it out on purpose).
std::optional<std::string> soundSettingsMismatch(const MachineSettings& settings);

}  // namespace platform
