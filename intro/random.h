// The start-up's random generator and integer square root.
#pragma once

#include <cstdint>

// The generator's state: 1 at load, one sequence for the whole start-up.
extern uint16_t randomSeed;

// Next value of the modulo-65537 generator; also the next randomSeed.
uint16_t nextRandom();

// Square root of x < 2^17 by exactly four Newton steps from 2^(highest bit / 2).
uint16_t intSqrt(uint32_t x);
