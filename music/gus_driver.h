// The Gravis UltraSound driver: the GF1 mixes the channels in its own voices from samples in the
// card's DRAM; the processor only writes registers.
#pragma once

#include <cstdint>

// The level a note's old sound is ramped down to before its voice starts again (upper 8 bits
// of the GF1's volume).
inline constexpr uint8_t gusNearSilentVolume = 0x4E;

// Derives the ports from gusPort and counts the DRAM banks into sampleMemoryBanks (1..4).
void gusDetect();
// Resets the chip and silences all 32 voices.
void gusInit();
void gusPokeDram(uint32_t address, uint8_t value);
uint8_t gusPeekDram(uint32_t address);
void gusUploadSample(const uint8_t* data, uint32_t address, uint32_t length);
void gusStartVoices();
void gusSilenceVoice(uint32_t voice);
void gusUpdateVoices();
// gusUpdateVoices calls so far: one per music tick.
extern uint32_t gusVoiceUpdates;
// The pause the chip needs after some writes: seven reads of port 300h.
void gusDelay();
