// A show clock for tests that play one part alone: channel 0 at the music's rate (divisor
// 1491, 800.26 interrupts per second) on IRQ 0, each interrupt calling timerTick.
#pragma once

#include "intro/clock.h"
#include "platform/ports.h"
#include "pmi/services.h"

namespace testing_timer {

inline void timerInterrupt() {
    timerTick();
    platform::outPort8(0x20, 0x20);
}

inline void setDivisor(uint16_t divisor) {
    platform::outPort8(0x43, 0x36);
    platform::outPort8(0x40, divisor & 0xFF);
    platform::outPort8(0x40, divisor >> 8);
}

inline void start() {
    pmi::setVector(pmi::masterIrqVector, timerInterrupt);
    setDivisor(1491);
}

// Back to the standard rate (divisor 0 = 65536).
inline void stop() {
    setDivisor(0);
}

}  // namespace testing_timer
