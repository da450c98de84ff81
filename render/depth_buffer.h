// The stamped depth buffer: one 32-bit cell per pixel, a stamp in the top byte and the depth
// below it. It is never cleared whole; one row is reset per frame instead.
#pragma once

#include <cstdint>

#include "core/data_space.h"

inline constexpr uint32_t depthBufferCells = 320 * 200;

// Greater than every value the rasterizer can write (at most C8FFFFFFh).
inline constexpr uint32_t resetCell = 201u << 24;

// One stamp step, and the stamp that follows stamp 1.
inline constexpr uint32_t stampStep = 0x01000000;
inline constexpr uint32_t stampWrap = 200u << 24;

// Top byte S runs 200, 199, ..., 1, 200, ...; the low 24 bits stay 0. initDepthBuffer's rows
// suit the value at load, initialFrameStamp, only.
extern uint32_t frameStamp;
inline constexpr uint32_t initialFrameStamp = stampWrap;

// The row that the next stepDepthBuffer resets: 199 down to 0, then 199 again.
extern int32_t refillRow;

inline uint32_t* depthBuffer() {
    return regionAt<uint32_t>(region::depthBuffer);
}

// The next stamp down from `stamp` (a top-byte value with zero low bits), wrapping 1 to 200.
inline constexpr uint32_t nextStamp(uint32_t stamp) {
    const uint32_t next = stamp - stampStep;
    return next == 0 ? stampWrap : next;
}

// The stamp of row y (0..199) under frameStamp `stamp`, shifted into the top byte.
inline constexpr uint32_t rowStamp(uint32_t stamp, int32_t y) {
    int32_t s = static_cast<int32_t>(stamp >> 24) - y;
    if (s <= 0) {
        s += 200;
    }
    return static_cast<uint32_t>(s) << 24;
}

// Once before the first 3D scene, with frameStamp at initialFrameStamp: refillRow = 199, row r
// filled with (201 - r) << 24. frameStamp is left as it is.
void initDepthBuffer();

// Once after every presented 3D frame: next frameStamp, reset row refillRow, step refillRow.
void stepDepthBuffer();
