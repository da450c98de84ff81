// The entry of the 32-bit program (its common end is intro/shutdown.h).
#pragma once

#include <cstdint>

// Start-up, title picture, the five parts, shutdown. Never returns.
[[noreturn]] void runShow();

// For a host that shows a run from a part on (1 scene 1 .. 5 scene 3): the timer tick at which
// the part begins, counted from the music's start, and the ticks counted so far.
uint32_t partBeginTick(int part);
uint32_t ticksCounted();
