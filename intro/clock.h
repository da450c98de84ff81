// The show's clock and keyboard: tickCount, the timer hook and the Esc handler.
#pragma once

#include <cstdint>

// +1 per timer interrupt, from startMusic on; never reset. Written only inside the timer
// interrupt, read by the parts.
extern volatile uint32_t tickCount;

// 1 once Esc has been seen by keyboardInterrupt.
extern volatile uint8_t escapePressed;

// Called through the music system's timer hook on every timer interrupt: tickCount + 1.
void timerTick();

// IRQ 1 handler: on the make code of Esc (once) it abandons the show for shutdownShow.
void keyboardInterrupt();

// Timer hook, keyboard handler on F1h, interrupt mask FCh, interrupts on.
void installInputHooks();
