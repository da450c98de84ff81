// The measuring build (LUMENFPS.EXE): pictures shown per part and the start-up time, printed
// before the farewell.
#pragma once

#include <cstdint>

namespace dos {

// Every read of the VGA status port: a new retrace is a picture shown.
void countRetrace(uint8_t status);
// The first text the show prints: the start-up's first moment.
void noteStart();
// "start-up T ticks; frames: scene 1 N / T ticks, ..." (BIOS ticks of 1/18.2 s, music ticks).
void printFrameCounts();

}  // namespace dos
