// The coordinate maps of the 2D effects and the wobble table they share.
#pragma once

#include <cstdint>

#include "core/data_space.h"

// A map entry: byte 0 = u, byte 1 = v, upper half = the 64 KB segment of texture 1 in the data
// space, so that the whole entry is the data-space offset of its texel.
inline constexpr uint32_t mapEntryTexture1 = (region::textures >> 16) << 16;

inline constexpr uint32_t effectAMapWidth = 320;
inline constexpr uint32_t effectAMapHeight = 200;
inline constexpr uint32_t effectBMapWidth = 450;
inline constexpr uint32_t effectBMapHeight = 280;

inline uint32_t* effectAMap() {
    return regionAt<uint32_t>(region::effectAMap);
}
inline uint32_t* effectBMap() {
    return regionAt<uint32_t>(region::effectBMap);
}

inline constexpr uint8_t mapEntryU(uint32_t entry) {
    return static_cast<uint8_t>(entry);
}
inline constexpr uint8_t mapEntryV(uint32_t entry) {
    return static_cast<uint8_t>(entry >> 8);
}

// Polar map: u = distance from (225, 140) modulo 256, v = angle in 256 steps (0 below).
void buildEffectBMap();
// Lens map: the texture turned by a quarter turn and bulged outwards from (160, 100).
void buildEffectAMap();

// wobbleTable: 1280 signed bytes, five periods of sineTable >> shift (9: amplitude 128 for
// effect A, 11: amplitude 32 for effect B).
inline constexpr uint32_t wobbleTableLength = 1280;
inline int8_t* wobbleTable() {
    return regionAt<int8_t>(region::wobbleTable);
}
void buildWobbleTable(int shift);

// The wobble phase of both effects from a sine value: 255..1023, so phase + 255 stays inside
// wobbleTable.
inline uint32_t wobblePhase(int32_t sine) {
    return static_cast<uint32_t>((-3 * (sine + 65536)) >> 9) & 1023u;
}
