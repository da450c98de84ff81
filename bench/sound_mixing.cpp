// The software mixer and the GF1 emulation: output samples made per second of host time, and
// that rate against the rate the sound plays at (x real time).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/data_space.h"
#include "hardware/gf1.h"
#include "music/music_state.h"
#include "music/sb_driver.h"
#include "pc/machine.h"
#include "pc/sound/gravis_ultrasound.h"
#include "platform/ports.h"

namespace {

// Times blocks of 1024 output samples from eight looping channels or voices that never run out.
// Each benchmark sets its sound state up once, outside the timed loop, so every block carries on
// where the last one stopped, and then passes its sample total here. That total over the play rate
// is seconds of sound, which kIsRate divides by the measured seconds: 222,220 samples at 22,222 Hz
// made in one second give 10.
void reportRealTime(benchmark::State& state, int64_t samples, double playRate) {
    state.SetItemsProcessed(samples);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(samples) / playRate, benchmark::Counter::kIsRate);
}

// Eight looped channels, as the embedded module has, in the 64 KB sample region.
void softwareMixer(benchmark::State& state) {
    std::vector<uint8_t> memory(region::musicRegionSize);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<uint8_t>(i * 37);
    }
    musicRegions.sampleRegion = memory.data();
    sequencer.channelCount = 8;
    for (uint32_t c = 0; c < 8; ++c) {
        ChannelState& channel = channelStates[c];
        channel.mixActive = 1;
        // Positions count in 1/512 of a sample byte. The loops are 3000 bytes long and start 4000
        // apart, so they do not overlap: channel 1 covers 4064 to 7064, and channel 7 ends at
        // 31,064, inside the 64 KB.
        channel.loopStart = channel.mixPosition = (64 + c * 4000) * 512;
        channel.sampleEnd = channel.loopStart + 3000 * 512;
        channel.looped = 1;
        // A different pitch per channel: channel 0 moves 1024 * 300 / 512 = 600 bytes a block and
        // wraps every fifth block.
        channel.mixStep = 300 + c * 61;
        channel.outputVolume = 63;
    }
    uint8_t block[1024];
    for (auto _ : state) {
        sbMixSamples(block, 1024);
        benchmark::DoNotOptimize(block);
    }
    reportRealTime(state, state.iterations() * 1024, 22222.0);
}
BENCHMARK(softwareMixer);

// Fourteen active voices, eight of them playing looped samples with ramping volumes; mixed by
// the card's mixer (range 1) or by its frame-by-frame reference (range 0), for the ratio.
void gf1Emulation(benchmark::State& state) {
    platform::Machine machine;
    namespace gf1 = hardware::gf1;
    constexpr uint16_t base = 0x240;
    platform::GravisUltrasound card(machine, base);
    const auto reg8 = [](uint8_t reg, uint8_t value) {
        platform::outPort8(base + gf1::registerSelectPort, reg);
        platform::outPort8(base + gf1::dataHighPort, value);
    };
    const auto reg16 = [](uint8_t reg, uint16_t value) {
        platform::outPort8(base + gf1::registerSelectPort, reg);
        platform::outPort16(base + gf1::dataLowPort, value);
    };
    reg8(gf1::reset, gf1::runWithOutput);
    reg8(gf1::activeVoices, gf1::activeVoicesValue(gf1::minimumActiveVoices));
    for (uint8_t v = 0; v < 8; ++v) {
        // The voice registers written below belong to the voice selected here, so this write comes
        // first.
        platform::outPort8(base + gf1::voiceSelectPort, v);
        const uint32_t start = (64 + v * 4000u) * 512;
        const uint32_t end = start + 3000 * 512;
        // Each position goes out as two 16-bit halves: for voice 1, 4064 * 512 = 1FC000h gives
        // 001Fh and C000h.
        reg16(gf1::loopStartHigh, static_cast<uint16_t>(start >> 16));
        reg16(gf1::loopStartLow, static_cast<uint16_t>(start));
        reg16(gf1::endHigh, static_cast<uint16_t>(end >> 16));
        reg16(gf1::endLow, static_cast<uint16_t>(end));
        reg16(gf1::positionHigh, static_cast<uint16_t>(start >> 16));
        reg16(gf1::positionLow, static_cast<uint16_t>(start));
        reg16(gf1::frequencyControl, static_cast<uint16_t>(300 + v * 61));
        reg8(gf1::pan, static_cast<uint8_t>(v * 2));
        reg8(gf1::rampStart, 0x4E);
        reg8(gf1::rampEnd, 0xDF);
        reg8(gf1::rampRate, gf1::RampRate{.increment = 1}.encode());
        reg8(gf1::volumeControl, gf1::Control{.loop = true, .bidirectional = true}.encode());
        // Written last, so that the voice starts with its loop, pitch and volume ramp in place.
        reg8(gf1::voiceControl, gf1::playLooped);
    }
    std::vector<int16_t> frames(2 * 1024);
    const bool reference = state.range(0) == 0;
    for (auto _ : state) {
        if (reference) {
            card.mixReference(frames.data(), 1024);
        } else {
            card.mix(frames.data(), 1024);
        }
        benchmark::DoNotOptimize(frames.data());
    }
    // The GF1 puts out 44,100 frames a second with 14 active voices; a frame is a left and right
    // pair.
    reportRealTime(state, state.iterations() * 1024, 44100.0);
}
BENCHMARK(gf1Emulation)->DenseRange(0, 1);

}  // namespace
