// A sound driver for tools, fuzz targets and benchmarks: the Gravis path against no card. It keeps
// the card's memory (what the silent block and the synthesis effects write) and does nothing else.
#pragma once

#include <cstdint>

#include "music/sound_driver.h"

namespace tools {

extern const SoundDriver quietSoundDriver;

}  // namespace tools
