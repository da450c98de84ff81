// precalcTables: the start-up's seven table steps with their progress marks.
#pragma once

#include <cstdint>

// The seven steps, in order: randomGrid and NoiseMap, FractalMap, textures 5, 4, 1, 2 and 3
// (each with its ScenePalette slice).
inline constexpr uint32_t precalcStepCount = 7;
extern void (*const precalcSteps[precalcStepCount])();

// Runs the seven steps, printing "o" after each.
void precalcTables();
