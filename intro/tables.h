// The tables and textures built at start-up: the random generator, intSqrt, the noise and
// fractal maps, the blur pass and the five textures with their ScenePalette slices.
#pragma once

#include <cstdint>

#include "core/data_space.h"

inline constexpr uint32_t mapSide = 256;  // noise, fractal and texture maps are 256 x 256
inline constexpr uint32_t mapBytes = mapSide * mapSide;
inline constexpr uint32_t randomGridBytes = 256;  // 16 x 16
inline constexpr uint32_t textureCount = 5;

// The generator's state: 1 at load, one sequence for the whole start-up.
extern uint16_t randomSeed;

// Next value of the modulo-65537 generator; also the next randomSeed.
uint16_t nextRandom();

// Square root of x < 2^17 by exactly four Newton steps from 2^(highest bit / 2).
uint16_t intSqrt(uint32_t x);

inline uint8_t* randomGrid() {
    return regionAt<uint8_t>(region::randomGrid);
}
inline uint8_t* noiseMap() {
    return regionAt<uint8_t>(region::noiseMap);
}
inline uint8_t* fractalMap() {
    return regionAt<uint8_t>(region::fractalMap);
}
inline uint8_t* blurScratch() {
    return regionAt<uint8_t>(region::blurScratch);
}
// Texture 1..5: texel (u, v) at v x 256 + u.
inline uint8_t* texture(uint32_t number) {
    return regionAt<uint8_t>(region::textures + (number - 1) * region::textureSize);
}

// The 3x3 binomial blur of a 256 x 256 map; the destination's border stays 0.
void blurPass(const uint8_t* source, uint8_t* destination);

// The seven steps of precalcTables, in order: randomGrid and NoiseMap, FractalMap, textures
// 5, 4, 1, 2 and 3 (each with its ScenePalette slice).
void buildNoiseMap();
void buildFractalMap();
void buildTexture5();
void buildTexture4();
void buildTexture1();
void buildTexture2();
void buildTexture3();

inline constexpr uint32_t precalcStepCount = 7;
extern void (*const precalcSteps[precalcStepCount])();

// Runs the seven steps, printing "o" after each.
void precalcTables();

// Everything the start-up computes, in its order and from the generator's load value, without
// the progress marks: the sine table, the seven steps and both effect maps. For the makers'
// tools and for tests; the show itself runs the steps between its other start-up work.
void buildAllTables();
