// Loading the module: its copy out of the embedded item, the player's state, the samples into
// the device, the waveform bank.
#pragma once

#include <cstdint>

// Copies the module out of its embedded item (24-byte title, u32 length, module) into `to`,
// at most 64 KB and never beyond the item; gives the number of bytes copied.
uint32_t copyModuleItem(const uint8_t* item, uint32_t itemSize, uint8_t* to);

// Loads the module; before it: setMasterVolume, buildSineTable, the driver detected and
// configured, soundDriver set. Prints eight 0Eh marks while it builds the waveform bank.
// 0: success; 1: the device has less sample memory than the module needs (nothing else is
// initialised; startMusic then runs the timer and its hook without the sequencer).
uint8_t initMusic(uint8_t* module, uint8_t* patternRegion, uint8_t* sampleRegion,
                  uint32_t dmaLinear, uint32_t dmaPhysical, uint8_t useSoundBlaster);

// The bank of 256 waveforms x 256 signed bytes (in the module's region once loaded).
const int8_t* waveformBank();
