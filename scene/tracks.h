// Track evaluation: every track's value at currentFrame, into its object.
#pragma once

#include <cstdint>

#include "scene/keyframer.h"

// Eases a 16.16 segment parameter t by key a's ease-from and key b's ease-to (both 16.16).
uint32_t easeParameter(uint32_t t, uint32_t easeFrom, uint32_t easeTo);

// Writes every track's value at currentFrame into its object; ends the show on bad data.
void evaluateTracks();
void evaluateTrack(Track* track);
