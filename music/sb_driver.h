// The SoundBlaster driver and the software mixer: a 1024-byte DMA block of 8-bit mono at 22,222
// samples per second, mixed from the card's end-of-block interrupt, which also counts the
// samples to music ticks.
#pragma once

#include <cstdint>

namespace sb {
inline constexpr uint32_t sampleRateHz = 22'222;
inline constexpr uint32_t blockLength = 1024;
inline constexpr uint8_t silence = 0x80;
inline constexpr uint32_t samplesPerTickNumerator = 55555;  // / tempo

// Polls of a DSP status port before the card is taken to be absent or stuck.
inline constexpr uint32_t pollLimit = 65536;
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

// The next `count` output samples mixed from channelStates (the mixer's core; at most a block,
// no music tick among them): each the sum of sample x outputVolume over the active channels
// / (channelCount x 64) + 80h.
void sbMixSamples(uint8_t* out, uint32_t count);
inline uint8_t sbMixSample() {
    uint8_t out;
    sbMixSamples(&out, 1);
    return out;
}

// Output samples per music tick and to the next one; music ticks made so far.
extern uint16_t samplesPerTick;
extern uint16_t samplesToTick;
extern uint32_t sbMusicTicks;
