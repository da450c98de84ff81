// The emulated PC's overhead: port writes and interrupts delivered per second of host time.
// Compare with what the show asks of it: about 54,000 port writes per second of show time (a
// 256-entry palette upload and the retrace poll in each of 70 frames) and 800 timer interrupts.
#include <benchmark/benchmark.h>

#include "hardware/vga.h"
#include "pc/machine.h"
#include "platform/ports.h"
#include "pmi/services.h"
#include "tests/common/pc_chips.h"

namespace {

void BM_PortWritesToTheDac(benchmark::State& state) {
    platform::Machine machine;
    pc_chips::setDacIndex(0);
    for (auto _ : state) {
        pc_chips::writeDac(0x3F);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortWritesToTheDac);

void BM_TimerInterruptsDelivered(benchmark::State& state) {
    platform::Machine machine;
    pmi::setVector(pmi::masterIrqVector, pc_chips::endOfInterrupt);
    pc_chips::setTimerDivisor(1193);  // 1000 interrupts per virtual second
    platform::enableInterrupts();
    uint64_t virtualTime = 0;
    for (auto _ : state) {
        virtualTime += 1'000'000;  // one interrupt per step
        machine.advanceTo(virtualTime);
    }
    state.SetItemsProcessed(static_cast<int64_t>(machine.interruptsDelivered(0)));
}
BENCHMARK(BM_TimerInterruptsDelivered);

// A frame's platform work: palette upload, retrace wait, 64,000-byte copy to video memory.
void BM_ShowFrameOnTheVirtualClock(benchmark::State& state) {
    platform::Machine machine;
    for (auto _ : state) {
        pc_chips::setDacIndex(0);
        for (uint32_t i = 0; i < hardware::vga::dacBytes; ++i) {
            pc_chips::writeDac(static_cast<uint8_t>(i));
        }
        pc_chips::waitRetrace();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["virtual_s"] = static_cast<double>(machine.now()) / 1e9;
}
BENCHMARK(BM_ShowFrameOnTheVirtualClock);

}  // namespace
