// The Gravis UltraSound driver: the GF1 mixes the channels in its own voices from samples in the
// card's DRAM; the processor only writes registers.
#pragma once

#include <cstdint>

// GF1 registers (selected at G + 103h; read back as 80h + number).
namespace gf1 {
inline constexpr uint8_t voiceControl = 0x00;
inline constexpr uint8_t frequency = 0x01;
inline constexpr uint8_t loopStartHigh = 0x02;
inline constexpr uint8_t loopStartLow = 0x03;
inline constexpr uint8_t endHigh = 0x04;
inline constexpr uint8_t endLow = 0x05;
inline constexpr uint8_t rampRate = 0x06;
inline constexpr uint8_t rampStart = 0x07;
inline constexpr uint8_t rampEnd = 0x08;
inline constexpr uint8_t currentVolume = 0x09;
inline constexpr uint8_t positionHigh = 0x0A;
inline constexpr uint8_t positionLow = 0x0B;
inline constexpr uint8_t pan = 0x0C;
inline constexpr uint8_t volumeControl = 0x0D;
inline constexpr uint8_t activeVoices = 0x0E;
inline constexpr uint8_t dmaControl = 0x41;
inline constexpr uint8_t dramAddressLow = 0x43;
inline constexpr uint8_t dramAddressHigh = 0x44;
inline constexpr uint8_t timerControl = 0x45;
inline constexpr uint8_t samplingControl = 0x49;
inline constexpr uint8_t reset = 0x4C;
inline constexpr uint8_t interruptSource = 0x8F;
inline constexpr uint8_t readBack = 0x80;

// Voice and volume control values.
inline constexpr uint8_t stop = 0x03;
inline constexpr uint8_t playOnce = 0x00;
inline constexpr uint8_t playLooped = 0x08;
inline constexpr uint8_t rampUp = 0x00;
inline constexpr uint8_t rampDown = 0x40;
inline constexpr uint8_t fastestRamp = 0x3F;

// Port offsets from the base G.
inline constexpr uint16_t mixControlPort = 0x000;
inline constexpr uint16_t interruptStatusPort = 0x006;
inline constexpr uint16_t voiceSelectPort = 0x102;
inline constexpr uint16_t registerSelectPort = 0x103;
inline constexpr uint16_t dataLowPort = 0x104;
inline constexpr uint16_t dataHighPort = 0x105;
inline constexpr uint16_t dramDataPort = 0x107;

inline constexpr uint8_t nearSilentVolume = 0x4E;  // where a note's old sound is ramped to
inline constexpr uint32_t voiceCount = 32;
inline constexpr uint32_t minimumActiveVoices = 14;  // 44,100 output samples per second
}  // namespace gf1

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
