// The interim show timer: channel 0 of the interval timer at the music's rate, feeding the hook.
#include "intro/interim_timer.h"

#include <cstdint>

#include "platform/ports.h"
#include "pmi/services.h"

namespace interim {
namespace {

constexpr uint16_t timerControlPort = 0x43;
constexpr uint16_t timerChannel0Port = 0x40;
constexpr uint16_t masterPicCommandPort = 0x20;
constexpr uint8_t channel0SquareWave = 0x36;  // channel 0, low then high byte, mode 3
constexpr uint8_t endOfInterrupt = 0x20;
constexpr uint16_t tempoDivisor = 186434 / 125;  // 1491: 800.26 interrupts per second
constexpr uint16_t standardDivisor = 0;          // 65536: about 18.2 per second

TimerHook timerHook = nullptr;
pmi::InterruptHandler keptHandler = nullptr;

void programChannel0(uint16_t divisor) {
    platform::outPort8(timerControlPort, channel0SquareWave);
    platform::outPort8(timerChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
    platform::outPort8(timerChannel0Port, static_cast<uint8_t>(divisor >> 8));
}

void timerInterrupt() {
    if (timerHook != nullptr) {
        timerHook();
    }
    platform::outPort8(masterPicCommandPort, endOfInterrupt);
}

// Leaves the interrupt flag as the caller had it.
template <typename Change>
void withInterruptsDisabled(Change change) {
    const bool wereEnabled = platform::interruptsEnabled();
    platform::disableInterrupts();
    change();
    if (wereEnabled) {
        platform::enableInterrupts();
    }
}

}  // namespace

void setTimerHook(TimerHook hook) {
    withInterruptsDisabled([hook] { timerHook = hook; });
}

void startTimer() {
    withInterruptsDisabled([] {
        keptHandler = pmi::getVector(pmi::masterIrqVector);
        pmi::setVector(pmi::masterIrqVector, timerInterrupt);
        programChannel0(tempoDivisor);
    });
}

void stopTimer() {
    withInterruptsDisabled([] {
        if (keptHandler != nullptr) {
            pmi::setVector(pmi::masterIrqVector, keptHandler);
            keptHandler = nullptr;
        }
        programChannel0(standardDivisor);
    });
}

}  // namespace interim
