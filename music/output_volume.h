// A channel's device volume from its own, the global and the master volume.
#pragma once

#include <cstdint>

#include "music/music_state.h"

// masterVolume, and outputVolume of every record that has played.
void setMasterVolume(uint16_t volume);

// outputVolume from the channel's volume, the global and the master volume.
void updateOutputVolume(ChannelState& channel);
