// The start-up tables' places in the data space: the random grid, the noise and fractal maps,
// the blur scratch and the five textures (built by intro/, read by the renderer and the parts).
#pragma once

#include <cstdint>

#include "core/data_space.h"

inline constexpr uint32_t mapSide = 256;  // noise, fractal and texture maps are 256 x 256
inline constexpr uint32_t mapBytes = mapSide * mapSide;
inline constexpr uint32_t randomGridBytes = 256;  // 16 x 16
inline constexpr uint32_t textureCount = 5;

inline uint8_t* randomGrid() {
    return regionAt<uint8_t>(region::randomGrid);
}
inline uint8_t* noiseMap() {
    return regionAt<uint8_t>(region::noiseMap);
}
inline uint8_t* fractalMap() {
    return regionAt<uint8_t>(region::fractalMap);
}
// The blur's scratch at start-up; in the 2D effects' parts their shifted texture 1.
inline uint8_t* blurScratch() {
    return regionAt<uint8_t>(region::blurScratch);
}
// Texture 1..5: texel (u, v) at v x 256 + u.
inline uint8_t* texture(uint32_t number) {
    return regionAt<uint8_t>(region::textures + (number - 1) * region::textureSize);
}
