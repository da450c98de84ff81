// The driver for the sound device that detection chose (music/sound_device.h).
#pragma once

#include <cstdint>

// After setMasterVolume(255): configures and resets the chosen card's driver and points
// soundDriver at its table. Without a device, and when a SoundBlaster does not answer its
// reset, the Gravis path runs silently at port 270h with master volume 0, keeping the show's
// timing. Returns initMusic's useSoundBlaster.
uint8_t initSoundDriver();
