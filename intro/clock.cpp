// The show's clock and the keyboard handler through which Esc ends the show.
#include "intro/clock.h"

#include "intro/pc_ports.h"
#include "intro/shutdown.h"
#include "music/music.h"
#include "platform/ports.h"
#include "pmi/services.h"

volatile uint32_t tickCount = 0;
volatile uint8_t escapePressed = 0;

namespace {

constexpr uint8_t timerAndKeyboardOnly = 0xFC;
constexpr uint8_t keyboardVector = pmi::masterIrqVector + 1;

}  // namespace

void timerTick() {
    tickCount = tickCount + 1;
}

void keyboardInterrupt() {
    platform::outPort8(pcPort::masterPicCommand, pcPort::endOfInterrupt);
    if (escapePressed != 0) {
        return;
    }
    if (platform::inPort8(pcPort::keyboardData) != pcPort::escapeMakeCode) {
        return;
    }
    escapePressed = 1;
    // The interrupted part never resumes: the handler runs with interrupts disabled and
    // continues straight into the common end.
    shutdownShow();
}

void installInputHooks() {
    setTimerHook(timerTick);
    pmi::setVector(keyboardVector, keyboardInterrupt);
    platform::outPort8(pcPort::masterPicMask, timerAndKeyboardOnly);
    platform::enableInterrupts();
}
