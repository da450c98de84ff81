// A show clock for tests that play one part alone: channel 0 at the music's rate (800.26
// interrupts per second at the embedded module's tempo of 125) on IRQ 0, each interrupt calling
// timerTick.
#pragma once

#include "intro/clock.h"
#include "music/sequencer.h"
#include "pmi/services.h"
#include "tests/common/pc_chips.h"

namespace testing_timer {

inline constexpr uint16_t musicDivisor = timerDivisorNumerator / 125;  // 1491

inline void timerInterrupt() {
    timerTick();
    pc_chips::endOfInterrupt();
}

inline void start() {
    pmi::setVector(pmi::masterIrqVector, timerInterrupt);
    pc_chips::setTimerDivisor(musicDivisor);
}

// Back to the standard rate (divisor 0 = 65536).
inline void stop() {
    pc_chips::setTimerDivisor(0);
}

}  // namespace testing_timer
