// The show's timer until the music system drives it: IRQ 0 at 6.4 x 125 interrupts per second
// (divisor 1491), calling the timer hook on every interrupt. The music system's startMusic,
// stopMusic and setTimerHook take its place.
#pragma once

namespace interim {

using TimerHook = void (*)();

// With interrupts disabled, sets the routine called on every timer interrupt.
void setTimerHook(TimerHook hook);

// Keeps vector F0h's handler, installs the timer handler and programs channel 0.
void startTimer();

// Reinstalls the kept handler and sets channel 0 back to its standard rate (divisor 65536).
void stopTimer();

}  // namespace interim
