// The SoundBlaster driver and the software mixer: a 1024-byte DMA block of 8-bit mono at 22,222
// samples per second, mixed from the card's end-of-block interrupt, which also counts the
// samples to music ticks.
#pragma once

#include <cstdint>

namespace sb {
// Port offsets from the base P.
inline constexpr uint16_t resetPort = 0x06;
inline constexpr uint16_t readDataPort = 0x0A;
inline constexpr uint16_t writePort = 0x0C;       // reading: bit 7 set while busy
inline constexpr uint16_t readStatusPort = 0x0E;  // bit 7: a byte is ready; reading acks IRQ

// DSP commands.
inline constexpr uint8_t setTimeConstant = 0x40;
inline constexpr uint8_t singleCycleOutput8 = 0x14;
inline constexpr uint8_t haltDma = 0xD0;
inline constexpr uint8_t speakerOn = 0xD1;
inline constexpr uint8_t speakerOff = 0xD3;
inline constexpr uint8_t resetAnswer = 0xAA;

inline constexpr uint8_t timeConstant = 0xD3;  // 256 - 1,000,000 / 22,222
inline constexpr uint32_t blockLength = 1024;
inline constexpr uint8_t silence = 0x80;
inline constexpr uint32_t samplesPerTickNumerator = 55555;  // / tempo

// Polls of a DSP status port before the card is taken to be absent or stuck.
inline constexpr uint32_t pollLimit = 65536;

// 8237 ports of the 8-bit channels 0..3.
inline constexpr uint8_t dmaPagePorts[4] = {0x87, 0x83, 0x81, 0x82};
inline constexpr uint8_t dmaMaskPort = 0x0A;
inline constexpr uint8_t dmaModePort = 0x0B;
inline constexpr uint8_t dmaFlipFlopPort = 0x0C;
inline constexpr uint8_t dmaAutoInitPlayback = 0x58;  // single, increment, auto-init, read
}  // namespace sb

// From sbPort, sbIrq and sbDma: the DSP ports, the vector and the mask bytes;
// sampleMemoryBanks = 4.
void sbConfigure();
// DSP reset handshake. false when the card does not answer within the poll limit.
bool sbReset();
void sbStoreSample(const uint8_t* data, uint32_t address, uint32_t length);
void sbLinearVolumes();
void sbSetTempo(uint8_t tempo);
void sbStart();
void sbStop();
// The card's interrupt handler: restarts the block and mixes the next one.
void sbInterrupt();
// The timer's handler on this path: only the hook.
void sbTimerInterrupt();

// One output sample mixed from channelStates (the mixer's core, called for every byte of the
// block): sum of sample x outputVolume over the active channels / (channelCount x 64) + 80h.
uint8_t sbMixSample();

// Output samples per music tick and to the next one; music ticks made so far.
extern uint16_t samplesPerTick;
extern uint16_t samplesToTick;
extern uint32_t sbMusicTicks;
