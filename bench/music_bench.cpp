// initMusic on the embedded module (the waveform bank is most of it) and one music tick of the
// song, against their time budgets: the counters are the share of the budget one call takes
// (1.0 = all of it). A music tick runs inside one timer interrupt, so its budget is 1/800 s
// ("ofTimerPeriod"); a tick comes every 1/50 s ("ofMusicTick").
#include <benchmark/benchmark.h>

#include <vector>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "data/embedded.h"
#include "music/init_music.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_driver.h"
#include "tools/common/quiet_sound_driver.h"

namespace {

void load() {
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    buildSineTable();
    soundDriver = &tools::quietSoundDriver;  // the music system's own cost
    sampleMemoryBanks = 1;
    setMasterVolume(255);
    uint8_t* module = regionAt<uint8_t>(region::moduleCopy);
    copyModuleItem(embeddedItem(EmbeddedItemId::module), embeddedItemSize(EmbeddedItemId::module),
                   module);
    initMusic(module, regionAt<uint8_t>(region::patternRegion),
              regionAt<uint8_t>(region::sampleRegion), 0, 0, 0);
}

void reportShare(benchmark::State& state, const char* name, double budgetsPerSecond) {
    state.counters[name] =
        benchmark::Counter(static_cast<double>(state.iterations()) / budgetsPerSecond,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void InitMusic(benchmark::State& state) {
    for (auto _ : state) {
        load();
        benchmark::DoNotOptimize(waveformBank()[255 * 256 + 1]);
    }
    reportShare(state, "ofOneSecond", 1.0);
}
BENCHMARK(InitMusic)->Unit(benchmark::kMillisecond);

// The song played on: every iteration is the next tick, through all its parts.
void MusicTick(benchmark::State& state) {
    load();
    for (auto _ : state) {
        musicTick();
        benchmark::ClobberMemory();
    }
    reportShare(state, "ofTimerPeriod", 800.26);
    reportShare(state, "ofMusicTick", 50.02);
}
BENCHMARK(MusicTick)->Unit(benchmark::kMicrosecond);

}  // namespace
