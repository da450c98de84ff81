// The picture build (LUMENPIC.EXE TICK): the show's clock moves 401 timer interrupts per
// retrace, run from the retrace wait with the timer's line masked, as the 32-bit harness moves
// it; the picture drawn at tickCount TICK (a multiple of 401) then stays on the screen, so that
// a screenshot can be compared with the harness's picture of that tick.
#pragma once

#include <cstdint>

namespace dos {

// Every read of the VGA status port; may never return once the picture is shown.
void holdRetrace(uint8_t status);
// Every write of the master controller's mask: the timer's line stays masked.
uint8_t holdMask(uint8_t mask);

}  // namespace dos
