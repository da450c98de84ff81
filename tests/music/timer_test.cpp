// The music timer: its divisor, the 16-interrupt music tick (17 after a tempo change), the hook
// on every interrupt, start and stop, and the show's clock when loading failed.
#include <gtest/gtest.h>

#include "music_fixture.h"
#include "pc/interval_timer.h"
#include "platform/ports.h"
#include "pmi/services.h"

namespace music_test {
namespace {

uint32_t hookCalls = 0;
void countHook() {
    ++hookCalls;
}

class Timer : public MusicTest {
  protected:
    void SetUp() override {
        MusicTest::SetUp();
        hookCalls = 0;
    }
    // The interrupts (counted from 1) on which the voices were updated.
    std::vector<int> updateInterrupts(int interrupts) {
        std::vector<int> out;
        for (int i = 1; i <= interrupts; ++i) {
            const uint32_t before = record.updates;
            timerInterrupt();
            if (record.updates > before) {
                out.push_back(i);
            }
        }
        return out;
    }
};

TEST_F(Timer, DivisorIs186434OverTheTempo) {
    const struct {
        uint8_t tempo;
        uint32_t divisor;
    } cases[] = {{125, 1491}, {32, 5826}, {255, 731}, {3, 62144}, {2, 93217 - 65536}};
    for (const auto& c : cases) {
        setTimerRate(c.tempo);
        EXPECT_EQ(machine.timer().divisor(), c.divisor) << int(c.tempo);
        EXPECT_EQ(machine.timer().mode(), 3) << int(c.tempo);
    }
}

TEST_F(Timer, AMusicTickEverySixteenInterruptsAndTheVoicesOnTheNext) {
    play("pattern a\n00 | C-4 01 .. ...\nend\norder a\n");
    setTimerHook(countHook);
    const std::vector<int> updates = updateInterrupts(64);
    EXPECT_EQ(updates, (std::vector<int>{2, 18, 34, 50}));
    EXPECT_EQ(hookCalls, 64u);
    EXPECT_EQ(record.silenced, (std::vector<uint32_t>{0}));  // the note, on interrupt 1
}

TEST_F(Timer, EveryTickOfATempoRowLastsSeventeenInterrupts) {
    // T7D sets tempo 125 again: the rate is the same, but the timing follows the change.
    play("pattern a\n00 | C-4 01 .. T7D\nend\norder a\n");
    const std::vector<int> updates = updateInterrupts(6 * 17 + 2 * 16 + 2);
    const std::vector<int> expected = {2, 19, 36, 53, 70, 87, 104, 120, 136};
    EXPECT_EQ(updates, expected);
    EXPECT_EQ(machine.timer().divisor(), 1491u);
}

TEST_F(Timer, StartAndStopInstallAndRestoreTheHandlerAndRate) {
    play("pattern a\nend\norder a\n");
    const pmi::InterruptHandler previous = pmi::getVector(pmi::masterIrqVector);
    startMusic();
    EXPECT_EQ(pmi::getVector(pmi::masterIrqVector), &timerInterrupt);
    EXPECT_EQ(machine.timer().divisor(), 1491u);
    EXPECT_FALSE(platform::interruptsEnabled());  // the flag as it was
    stopMusic();
    EXPECT_EQ(pmi::getVector(pmi::masterIrqVector), previous);
    EXPECT_EQ(machine.timer().divisor(), 65536u);
    EXPECT_EQ(record.inits, 1u);

    // Started again without loading: the clock only.
    setTimerHook(countHook);
    startMusic();
    EXPECT_EQ(machine.timer().divisor(), 1491u);
    for (int i = 0; i < 40; ++i) {
        timerInterrupt();
    }
    EXPECT_EQ(hookCalls, 40u);
    EXPECT_EQ(record.updates + record.silenced.size(), 0u);
    stopMusic();
}

TEST_F(Timer, TheSoundBlasterPathHandsStartAndStopToItsDriver) {
    ASSERT_EQ(load(compile("pattern a\nend\norder a\n"), true), 0);
    const pmi::InterruptHandler previous = pmi::getVector(pmi::masterIrqVector);
    startMusic();
    stopMusic();
    EXPECT_EQ(record.sbStarts, 1u);
    EXPECT_EQ(record.sbStops, 1u);
    EXPECT_EQ(pmi::getVector(pmi::masterIrqVector), previous);
}

// Over one second of the machine's clock: 800 interrupts and hook calls, 50 music ticks.
TEST_F(Timer, OneSecondAtTempo125) {
    play("pattern a\n00 | C-4 01 .. ...\nend\norder a\n");
    setTimerHook(countHook);
    startMusic();
    platform::enableInterrupts();
    machine.advanceTo(1'000'000'000);
    platform::disableInterrupts();
    stopMusic();
    EXPECT_EQ(hookCalls, 800u);
    EXPECT_EQ(machine.interruptsDelivered(0), 800u);
    EXPECT_EQ(record.updates, 50u);
}

// Result 1: the sequencer stays off, the timer still runs the show's clock at the module's tempo.
TEST_F(Timer, AfterTooLittleSampleMemoryTheClockStillRuns) {
    std::vector<uint8_t> module = compile("pattern a\n00 | C-4 01 .. ...\nend\norder a\n");
    module[module_format::requiredBanksOffset] = 4;
    ASSERT_EQ(load(module), 1);
    setTimerHook(countHook);
    startMusic();
    EXPECT_EQ(machine.timer().divisor(), 1491u);
    platform::enableInterrupts();
    machine.advanceTo(100'000'000);
    platform::disableInterrupts();
    stopMusic();
    EXPECT_EQ(hookCalls, 80u);
    EXPECT_EQ(record.updates + record.silenced.size() + record.pokes, 0u);
}

}  // namespace
}  // namespace music_test
