// Whole runs of the show on the emulated PC. "showSecondsPerSecond" is show time over host
// time (above 1 the headless run is faster than real time); "cpuShare" is the CPU time a
// real-time run takes per second of show.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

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

// The steady clock, counting the machine's sleeps.
class CountingClock : public platform::HostClock {
  public:
    uint64_t nowNs() override { return steady_.nowNs(); }
    void waitUntil(uint64_t deadlineNs) override {
        ++waits;
        steady_.waitUntil(deadlineNs);
    }
    uint64_t waits = 0;

  private:
    platform::SteadyClock steady_;
};

// Counts the retraces that show a picture other than the last.
class NewPictures : public platform::Frontend {
  public:
    void retrace(const platform::Picture& picture) override {
        using platform::Picture;
        if (picture.pixels == nullptr ||
            (std::memcmp(last_.data(), picture.pixels, Picture::pixelBytes) == 0 &&
             std::memcmp(last_.data() + Picture::pixelBytes, picture.dac, Picture::dacBytes) ==
                 0)) {
            return;
        }
        std::memcpy(last_.data(), picture.pixels, Picture::pixelBytes);
        std::memcpy(last_.data() + Picture::pixelBytes, picture.dac, Picture::dacBytes);
        ++count;
    }
    uint64_t count = 0;

  private:
    std::vector<uint8_t> last_ =
        std::vector<uint8_t>(platform::Picture::pixelBytes + platform::Picture::dacBytes);
};

// Eight seconds of the show in real time on the Gravis UltraSound, as a window run plays it
// (the title for half a second, then the first part), without the window: "cpuShare" is the
// processor time per second of show, "wakeUpsPerSecond" the machine's sleeps, "newPictures"
// the pictures per second (about 70). The show's state is not all reset between two runs in a
// process: run it on its own (--benchmark_filter=RealTimeCpuShare).
void RealTimeCpuShare(benchmark::State& state) {
    double cpu = 0;
    double showSeconds = 0;
    uint64_t waits = 0;
    uint64_t pictures = 0;
    for (auto _ : state) {
        CountingClock clock;
        platform::MachineSettings settings;
        settings.clock = platform::ClockMode::realTime;
        settings.hostClock = &clock;
        settings.warmBytes = frameMemoryBytes;
        settings.environment = {"ULTRASND=240,1,1,11,7"};
        settings.keys = {{500 * ms, platform::scanCodeSpace}};
        settings.timeLimitNs = 8000 * ms;
        platform::Machine machine(settings);
        NewPictures newPictures;
        machine.addFrontend(newPictures);
        const double before = processCpuSeconds();
        benchmark::DoNotOptimize(pmi::run(machine, runShow));
        cpu += processCpuSeconds() - before;
        showSeconds += static_cast<double>(machine.now()) * 1e-9;
        waits += clock.waits;
        pictures += newPictures.count;
    }
    state.counters["cpuShare"] = cpu / showSeconds;
    state.counters["wakeUpsPerSecond"] = static_cast<double>(waits) / showSeconds;
    state.counters["newPictures"] = static_cast<double>(pictures) / showSeconds;
}
BENCHMARK(RealTimeCpuShare)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
