// The entry of the 32-bit program (its common end is intro/shutdown.h).
#pragma once

#include <cstdint>

#include "core/data_space.h"

// Start-up, title picture, the five parts, shutdown. Never returns.
[[noreturn]] void runShow();

// For a host that shows a run from a part on (1 scene 1 .. 5 scene 3): the timer tick at which
// the part begins, counted from the music's start, and the ticks counted so far.
uint32_t partBeginTick(int part);
uint32_t ticksCounted();

// For a host that sleeps between frames: the start of the data space that a 3D frame works in
// (the frame and depth buffers, the five textures). The sleep leaves it out of the processor's
// caches; read through once on waking, it costs less than the rasterizer's misses.
inline constexpr uint32_t frameMemoryBytes = region::textures + 5 * region::textureSize;
