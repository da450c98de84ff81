// A scripted PC behind the show's seam, for the harness: no devices but what the start-up and
// the parts wait for. Every retrace advances the clock by a fixed number of timer interrupts,
// so the pictures fall on the same ticks in every build.
#pragma once

namespace harness {

// Output folder and sound card ("gus", "sb" or "none", as the environment names it).
void start(const char* outputDirectory, const char* sound);

}  // namespace harness
