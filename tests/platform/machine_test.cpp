// The machine's clock, events, port bus, interrupt delivery, waits and runs.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "pc/interrupt_controller.h"
#include "pc/interval_timer.h"
#include "pc/vga.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "tests/common/pc_chips.h"

namespace {

using platform::Machine;
using platform::MachineSettings;

// A device that remembers what reached it and answers with a settable value.
class Probe : public platform::Device {
  public:
    uint8_t read8(uint16_t port) override {
        log.push_back("r" + std::to_string(port));
        return value;
    }
    void write8(uint16_t port, uint8_t data) override {
        log.push_back("w" + std::to_string(port) + "=" + std::to_string(data));
    }
    uint8_t value = 0x5A;
    std::vector<std::string> log;
};

TEST(MachineEvents, RunInTimeOrderAndSameTimeInSchedulingOrder) {
    Machine machine;
    std::vector<int> order;
    machine.schedule(300, [&] { order.push_back(3); });
    machine.schedule(100, [&] { order.push_back(1); });
    machine.schedule(200, [&] { order.push_back(2); });
    machine.schedule(200, [&] { order.push_back(22); });
    const Machine::EventId cancelled = machine.schedule(150, [&] { order.push_back(-1); });
    machine.cancel(cancelled);
    // An event that schedules another one already due runs it in the same advance.
    machine.schedule(250, [&] { machine.schedule(260, [&] { order.push_back(26); }); });
    machine.advanceTo(299);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 22, 26}));
    EXPECT_EQ(machine.now(), 299u);
    machine.advanceTo(300);
    EXPECT_EQ(order.back(), 3);
}

TEST(MachinePortBus, UnmappedPortsReadFFAndSixteenBitAccessSplitsAcrossDevices) {
    Machine machine;
    Probe low;
    Probe high;
    high.value = 0x12;
    EXPECT_EQ(machine.in8(0x300), 0xFF);
    EXPECT_EQ(machine.in16(0x300), 0xFFFF);
    machine.out8(0x300, 1);  // ignored
    machine.attach(low, 0x300, 0x300);
    machine.attach(high, 0x301, 0x301);
    EXPECT_EQ(machine.in16(0x300), 0x125A);
    machine.out16(0x300, 0xBEEF);
    EXPECT_EQ(low.log, (std::vector<std::string>{"r768", "w768=239"}));
    EXPECT_EQ(high.log, (std::vector<std::string>{"r769", "w769=190"}));
    // A string write through the seam reaches a device without one of its own byte by byte.
    const uint8_t string[] = {1, 2, 3};
    platform::outPort8Block(0x301, string, 3);
    platform::outPort8Block(0x302, string, 3);  // unmapped: ignored
    EXPECT_EQ(high.log,
              (std::vector<std::string>{"r769", "w769=190", "w769=1", "w769=2", "w769=3"}));
    machine.detach(0x300, 0x301);
    EXPECT_EQ(machine.in8(0x301), 0xFF);
}

// Handlers record the order in which interrupts reached them.
std::vector<std::string>* deliveries = nullptr;
void timerHandler() {
    deliveries->push_back("timer@" + std::to_string(Machine::current().now()));
    pc_chips::endOfInterrupt();
}
void lineFiveHandler() {
    deliveries->push_back("irq5@" + std::to_string(Machine::current().now()));
    pc_chips::endOfInterrupt();
}

TEST(MachineInterrupts, FallDueInTimeOrderBetweenEventsOnlyWithTheFlagSet) {
    Machine machine;
    std::vector<std::string> log;
    deliveries = &log;
    pmi::setVector(pmi::masterIrqVector + 0, timerHandler);
    pmi::setVector(pmi::masterIrqVector + 5, lineFiveHandler);
    pc_chips::setTimerDivisor(1193);  // an interrupt every 999,847 ns
    machine.schedule(1'500'000, [&] { machine.raiseIrq(5); });
    machine.advanceTo(2'500'000);  // interrupts off: everything stays pending
    EXPECT_TRUE(log.empty());
    machine.setInterruptFlag(true);
    // Line 0 has priority over line 5; both were latched once.
    EXPECT_EQ(log, (std::vector<std::string>{"timer@2500000", "irq5@2500000"}));
    log.clear();
    machine.advanceTo(4'000'000);
    EXPECT_EQ(log, (std::vector<std::string>{"timer@2999542", "timer@3999389"}));
    EXPECT_EQ(machine.interruptsDelivered(0), 3u);
    deliveries = nullptr;
}

void nestingKeyboardHandler() {
    deliveries->push_back("keyboard in");
    Machine::current().raiseIrq(0);
    if (deliveries->size() == 1) {
        Machine::current().raiseIrq(1);  // comes again, but only after this one has ended
    }
    platform::enableInterrupts();  // a higher line may interrupt now; line 1 itself may not
    deliveries->push_back("keyboard out");
    pc_chips::endOfInterrupt();
}
void loggingTimerHandler() {
    deliveries->push_back("timer");
    pc_chips::endOfInterrupt();
}

TEST(MachineInterrupts, AHandlerThatEnablesInterruptsIsInterruptedOnlyByHigherLines) {
    Machine machine;
    std::vector<std::string> log;
    deliveries = &log;
    pmi::setVector(pmi::masterIrqVector + 0, loggingTimerHandler);
    pmi::setVector(pmi::masterIrqVector + 1, nestingKeyboardHandler);
    machine.out8(hardware::pic::masterDataPort, 0x00);
    machine.raiseIrq(1);
    machine.setInterruptFlag(true);
    EXPECT_EQ(log, (std::vector<std::string>{"keyboard in", "timer", "keyboard out", "keyboard in",
                                             "timer", "keyboard out"}));
    EXPECT_TRUE(machine.interruptFlag());
    deliveries = nullptr;
}

// Entry points for runs.
void readRetraceTwice() {
    for (int i = 0; i < 2; ++i) {
        pc_chips::waitRetrace();
        deliveries->push_back(std::to_string(Machine::current().now()));
    }
}

TEST(MachineWaits, APollWithNothingChangingMovesTheVirtualClockToTheNextEvent) {
    Machine machine;
    std::vector<std::string> log;
    deliveries = &log;
    EXPECT_EQ(pmi::run(machine, readRetraceTwice), 0);
    EXPECT_EQ(log, (std::vector<std::string>{std::to_string(platform::Vga::retraceStart(1)),
                                             std::to_string(platform::Vga::retraceStart(2))}));
    deliveries = nullptr;
}

// A poll that alternates between two ports never repeats a read; the machine still counts it
// as waiting after enough calls without an event, so virtual time cannot stand still for ever.
void alternatingPoll() {
    while (!pc_chips::inRetrace()) {
        pc_chips::keyboardData();
    }
}

TEST(MachineWaits, ABusyLoopWithoutRepeatedReadsStillLetsVirtualTimeMove) {
    MachineSettings settings;
    settings.timeLimitNs = 1'000'000'000;
    Machine machine(settings);
    EXPECT_EQ(pmi::run(machine, alternatingPoll), 0);
    EXPECT_EQ(machine.now(), platform::Vga::retraceStart(1));
}

// A host clock that the test moves: every wait wakes late, and the show's work between two
// retraces takes time of its own.
class LateClock : public platform::HostClock {
  public:
    uint64_t nowNs() override { return timeNs; }
    void waitUntil(uint64_t deadlineNs) override {
        timeNs = std::max(timeNs, deadlineNs) + lateNs;
        ++waits;
    }
    uint64_t timeNs = 5'000'000;  // machine time 0 is the clock's time at construction
    uint64_t lateNs = 0;
    uint64_t workNs = 0;
    uint64_t waits = 0;
};

struct RetraceWatch {
    LateClock* clock = nullptr;
    int frames = 0;
    std::vector<uint64_t> seen;  // the retrace number at each return of the wait
    uint64_t largestLagNs = 0;
    bool ranAhead = false;
};
RetraceWatch* watch = nullptr;

void noteClocks() {
    Machine& machine = Machine::current();
    const uint64_t host = machine.hostTimeNs();
    watch->ranAhead = watch->ranAhead || machine.now() > host;
    watch->largestLagNs = std::max(watch->largestLagNs, host - std::min(host, machine.now()));
}

// The show's retrace wait, then a frame's work.
void pollRetraces() {
    for (int frame = 0; frame < watch->frames; ++frame) {
        while (pc_chips::inRetrace()) {
            noteClocks();
        }
        while (!pc_chips::inRetrace()) {
            noteClocks();
        }
        watch->seen.push_back(Machine::current().vga().retraces());
        watch->clock->timeNs += watch->clock->workNs;
    }
}

// The same with the timer at about 1 kHz, its handler noting each tick's time.
std::vector<uint64_t>* tickTimes = nullptr;
constexpr uint16_t tickDivisor = 1193;  // an interrupt every 999,847 ns
void noteTick() {
    tickTimes->push_back(Machine::current().now());
    pc_chips::endOfInterrupt();
}
void pollRetracesWithTicks() {
    using namespace hardware::pit;
    pmi::setVector(pmi::masterIrqVector + 0, noteTick);
    platform::outPort8(controlPort,
                       ControlWord{0, Access::lowThenHigh, rateGeneratorMode}.encode());
    platform::outPort8(channel0Port, static_cast<uint8_t>(tickDivisor));
    platform::outPort8(channel0Port, static_cast<uint8_t>(tickDivisor >> 8));
    platform::enableInterrupts();
    pollRetraces();
}

// A machine in real time on CLOCK.
MachineSettings realTimeOn(LateClock& clock) {
    MachineSettings settings;
    settings.clock = platform::ClockMode::realTime;
    settings.hostClock = &clock;
    return settings;
}

// What the retrace poll saw over FRAMES frames on MACHINE, in real time on CLOCK.
RetraceWatch pollInRealTime(Machine& machine, LateClock& clock, int frames,
                            void (*poll)() = pollRetraces) {
    RetraceWatch seen;
    seen.clock = &clock;
    seen.frames = frames;
    watch = &seen;
    EXPECT_EQ(pmi::run(machine, poll), 0);
    watch = nullptr;
    return seen;
}

TEST(MachineRealTime, AHostThatWakesLateStillLetsThePollSeeEveryRetrace) {
    // Late wake-ups of 250 us, against a retrace of 63.6 us; a frame's work of 1 ms.
    LateClock clock;
    clock.lateNs = 250'000;
    clock.workNs = 1'000'000;
    Machine machine(realTimeOn(clock));
    std::vector<uint64_t> ticks;
    tickTimes = &ticks;
    const RetraceWatch seen = pollInRealTime(machine, clock, 200, pollRetracesWithTicks);
    tickTimes = nullptr;
    std::vector<uint64_t> every(200);
    for (uint64_t k = 0; k < every.size(); ++k) {
        every[k] = k + 1;
    }
    EXPECT_EQ(seen.seen, every);
    EXPECT_FALSE(seen.ranAhead);
    // The ticks between two retraces wait for the host's wake-up at the second.
    const uint64_t frameNs = platform::Vga::retraceStart(2) - platform::Vga::retraceStart(1);
    EXPECT_LE(seen.largestLagNs, clock.workNs + clock.lateNs + frameNs);
    // One wake-up a frame, though the timer ticks about 14 times a frame; and every tick
    // reached the handler, in order, at its own time.
    EXPECT_LE(clock.waits, every.size() + 1);
    ASSERT_GT(ticks.size(), 2500u);
    for (size_t k = 1; k < ticks.size(); ++k) {
        ASSERT_NEAR(ticks[k] - ticks[k - 1], 999'847u, 1u) << "tick " << k;
    }
}

TEST(MachineRealTime, AHostTooSlowForTheShowDropsRetracesButTheLagStaysBounded) {
    // 40 ms of work per frame, against 14.3 ms between retraces.
    LateClock clock;
    clock.workNs = 40'000'000;
    Machine machine(realTimeOn(clock));
    const RetraceWatch seen = pollInRealTime(machine, clock, 60);
    EXPECT_FALSE(seen.ranAhead);
    EXPECT_LE(seen.largestLagNs, Machine::maxLagNs + clock.workNs);
    // About one retrace in three is seen, and the clock kept up with the host's.
    EXPECT_GT(seen.seen.back(), 150u);
    EXPECT_GE(machine.now() + Machine::maxLagNs + clock.workNs, machine.hostTimeNs());
}

void spinOnKeyboard() {
    while (pc_chips::keyboardData() & hardware::keyboard::releaseBit) {
    }
}

TEST(MachineRun, EndsAtTheTimeLimitAndOnStop) {
    MachineSettings settings;
    settings.timeLimitNs = 3'000'000'000;
    Machine machine(settings);
    EXPECT_EQ(pmi::run(machine, spinOnKeyboard), Machine::timeLimitExitCode);
    EXPECT_EQ(machine.now(), 3'000'000'000u);

    Machine stopped;
    stopped.stop(42);
    EXPECT_EQ(pmi::run(stopped, spinOnKeyboard), 42);
}

TEST(MachineRun, ScriptedKeyEndsAKeyboardPollAtItsTime) {
    MachineSettings settings;
    settings.keys = {{2'000'000'000, hardware::keyboard::spaceMakeCode, false}};
    settings.timeLimitNs = 10'000'000'000;
    Machine machine(settings);
    EXPECT_EQ(pmi::run(machine, spinOnKeyboard), 0);
    EXPECT_EQ(machine.now(), 2'000'000'000u);
}

void setTitleModeThenPoll() {
    platform::Machine::current().setVideoMode(platform::videoModeGraphics320x200);
    spinOnKeyboard();
}

TEST(MachineRun, AKeyAfterTheTitleComesThatLongAfterTheFirstModeSet) {
    MachineSettings settings;
    settings.keys = {platform::spaceAfterTitle()};
    settings.timeLimitNs = 10'000'000'000;
    Machine machine(settings);
    machine.advanceTo(500'000'000);
    EXPECT_EQ(pmi::run(machine, setTitleModeThenPoll), 0);
    EXPECT_EQ(machine.now(), 1'500'000'000u);
}

void nestedRunAttempt() {
    EXPECT_THROW(pmi::run(Machine::current(), nestedRunAttempt), std::logic_error);
}

TEST(MachineRun, ARunInsideARunIsRefused) {
    Machine machine;
    EXPECT_EQ(pmi::run(machine, nestedRunAttempt), 0);
}

// The machine alone is the PC without the interface: a run of its own prints no banner, its
// vectors only reflect, and a fault ends it with faultExitCode and no report.
TEST(MachineRun, WithoutTheInterfaceAFaultEndsTheRunWithoutAReport) {
    Machine machine;
    bool reached = false;
    const int code = machine.run([&] {
        uint8_t bytes[4] = {};
        platform::copyToLowMemory(platform::conventionalMemorySize - 2, bytes, sizeof bytes);
        reached = true;
    });
    EXPECT_EQ(code, Machine::faultExitCode);
    EXPECT_FALSE(reached);
    EXPECT_EQ(machine.console().output(), "");
    EXPECT_EQ(machine.getVector(pmi::masterIrqVector), machine.getVector(0x21));
    EXPECT_EQ(pmi::run(machine, [] {}), 0);
    EXPECT_EQ(machine.console().output(), "protected mode interface v2.274\n");
    EXPECT_NE(machine.getVector(pmi::masterIrqVector), machine.getVector(0x21));
}

TEST(MachineCurrent, ConstructionMakesAMachineCurrentAndDestructionRestoresThePrevious) {
    Machine outer;
    EXPECT_EQ(&Machine::current(), &outer);
    {
        Machine inner;
        EXPECT_EQ(&Machine::current(), &inner);
        pc_chips::setMasterMask(0xFC);
        EXPECT_EQ(inner.interruptController().mask(0), 0xFC);
    }
    EXPECT_EQ(&Machine::current(), &outer);
    EXPECT_EQ(outer.interruptController().mask(0), 0x00);
}

}  // namespace
