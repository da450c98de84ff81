// The start-up precalculation and one picture of each 2D effect, against the time budget of
// one 70 Hz frame (the "of70HzFrame" counter: 1.0 = one whole frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "intro/all_tables.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"

namespace {

// Gives the benchmarks one static data space, which they share. Each calls this before it builds
// tables, since the table and drawing code works through flatDataSpace, which starts out null. The
// effect benchmarks then build the tables outside the timed loop, so only the drawing is measured.
std::vector<uint8_t>& dataSpace() {
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    return space;
}

void reportAgainstFrame(benchmark::State& state) {
    // Inverting the rate leaves measured time * 70 / iterations: 2 ms per picture gives 0.14.
    state.counters["of70HzFrame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 70.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Precalculation(benchmark::State& state) {
    dataSpace();
    for (auto _ : state) {
        buildAllTables();
        benchmark::DoNotOptimize(flatDataSpace[region::effectAMap]);
    }
    reportAgainstFrame(state);
}
BENCHMARK(Precalculation)->Unit(benchmark::kMillisecond);

void EffectAPicture(benchmark::State& state) {
    dataSpace();
    buildAllTables();
    // There is one wobble table region, so each effect builds the table with its own shift before
    // drawing.
    buildWobbleTable(effectAWobbleShift);
    uint32_t tick = 0;
    for (auto _ : state) {
        drawEffectAPicture(tick);
        drawDissolve(tick);
        // Steps the animation so that successive iterations draw different moments of the effect.
        tick += 11;
        benchmark::ClobberMemory();
    }
    reportAgainstFrame(state);
}
BENCHMARK(EffectAPicture)->Unit(benchmark::kMicrosecond);

void EffectBPicture(benchmark::State& state) {
    dataSpace();
    buildAllTables();
    buildWobbleTable(effectBWobbleShift);
    uint32_t tick = 0;
    for (auto _ : state) {
        drawEffectBPicture(tick);
        tick += 11;
        benchmark::ClobberMemory();
    }
    reportAgainstFrame(state);
}
BENCHMARK(EffectBPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
