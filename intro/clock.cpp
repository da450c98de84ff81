// The show's clock and the keyboard handler through which Esc ends the show.
#include "intro/clock.h"

#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "intro/shutdown.h"
#include "music/sequencer.h"
#include "platform/ports.h"
#include "pmi/services.h"

volatile uint32_t tickCount = 0;
volatile uint8_t escapePressed = 0;

namespace {

namespace pic = hardware::pic;
namespace keyboard = hardware::keyboard;

// Every line masked but the timer's and the keyboard's.
constexpr uint8_t timerAndKeyboardOnly =
    static_cast<uint8_t>(~(pic::maskBit(0) | pic::maskBit(keyboard::irqLine)));
static_assert(timerAndKeyboardOnly == 0xFC);
constexpr uint8_t keyboardVector = pmi::masterIrqVector + keyboard::irqLine;

}  // namespace

void timerTick() {
    tickCount = tickCount + 1;
}

void keyboardInterrupt() {
    platform::outPort8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
    if (escapePressed != 0) {
        return;
    }
    if (platform::inPort8(keyboard::dataPort) != keyboard::escapeMakeCode) {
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
    platform::outPort8(pic::masterDataPort, timerAndKeyboardOnly);
    platform::enableInterrupts();
}
