// Whole runs of the show on the emulated PC. "showSecondsPerSecond" is show time over host
// time (above 1 the headless run is faster than real time); "cpuShare" is the CPU time a
// real-time run takes per second of show.
#include <benchmark/benchmark.h>

#include <ctime>

#include "intro/run_show.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pmi/emulated_interface.h"

namespace {

constexpr uint64_t ms = 1'000'000;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The whole show headless, from the key at the title to the farewell.
void HeadlessWholeShow(benchmark::State& state) {
    double showSeconds = 0;
    for (auto _ : state) {
        platform::MachineSettings settings;
        settings.keys = {{500 * ms, platform::scanCodeSpace}};
        platform::Machine machine(settings);
        benchmark::DoNotOptimize(pmi::run(machine, runShow));
        showSeconds += static_cast<double>(machine.now()) * 1e-9;
    }
    state.counters["showSecondsPerSecond"] =
        benchmark::Counter(showSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(HeadlessWholeShow)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Start-up to the title picture, per sound path: a run on the virtual clock that the machine
// ends 1 ms (virtual) into the title's wait for a key. Start-up takes no virtual time, so the
// host time is the start-up's, the machine's own set-up included.
void StartupToTitle(benchmark::State& state) {
    struct Path {
        const char* environment;
        platform::SoundCard card;
    };
    const Path paths[] = {{"ULTRASND=240,1,1,11,7", platform::SoundCard::gravisUltrasound},
                          {"BLASTER=A220 I7 D1 T3", platform::SoundCard::soundBlaster},
                          {"", platform::SoundCard::none}};
    const Path& path = paths[state.range(0)];
    for (auto _ : state) {
        platform::MachineSettings settings;
        if (*path.environment != 0) {
            settings.environment = {path.environment};
        }
        settings.timeLimitNs = 1 * ms;
        platform::Machine machine(settings);
        benchmark::DoNotOptimize(pmi::run(machine, runShow));
    }
}
BENCHMARK(StartupToTitle)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Four seconds of the show in real time (the title for half a second, then the first part).
void RealTimeCpuShare(benchmark::State& state) {
    double cpu = 0;
    double showSeconds = 0;
    for (auto _ : state) {
        platform::MachineSettings settings;
        settings.clock = platform::ClockMode::realTime;
        settings.keys = {{500 * ms, platform::scanCodeSpace}};
        settings.timeLimitNs = 4000 * ms;
        platform::Machine machine(settings);
        const double before = processCpuSeconds();
        benchmark::DoNotOptimize(pmi::run(machine, runShow));
        cpu += processCpuSeconds() - before;
        showSeconds += static_cast<double>(machine.now()) * 1e-9;
    }
    state.counters["cpuShare"] = cpu / showSeconds;
}
BENCHMARK(RealTimeCpuShare)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
