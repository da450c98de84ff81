// Frame, screen and palette services shared by every part of the show.
#pragma once

#include <cstdint>

#include "core/data_space.h"
#include "hardware/vga.h"

// The show's pictures are mode 13h's.
inline constexpr uint32_t screenWidth = hardware::vga::mode13hWidth;    // 320
inline constexpr uint32_t screenHeight = hardware::vga::mode13hHeight;  // 200
inline constexpr uint32_t screenBytes = screenWidth * screenHeight;     // 64,000

// FrameBuffer: 320 x 200 palette indices at offset 0 of the flat data space.
inline uint8_t* frameBuffer() {
    return regionAt<uint8_t>(region::frameBuffer);
}

// Writes 0 to all of FrameBuffer.
void clearFrameBuffer();

// Copies FrameBuffer to mode 13h video memory.
void presentFrame();

// Returns at the moment a vertical retrace begins (a call during a retrace waits for the next).
void waitRetrace();

// Finds the runs of opaque pixels in OverlayPicture's top band, which drawOverlay copies: once
// the picture is in place, and again whenever it changes.
void prepareOverlay();

// Draws OverlayPicture's top band (F0h transparent), side lines and bottom line into FrameBuffer
// (the band as prepareOverlay last found it).
void drawOverlay();

// 254 at 0 ticks, falling by 2 every 3 ticks, 0 from 381 ticks on.
constexpr uint8_t fadeLevel(uint32_t elapsedTicks) {
    const uint32_t e = elapsedTicks < 383 ? elapsedTicks : 383;
    return static_cast<uint8_t>((127 - e / 3) * 2);
}

// One 8-bit palette component as the 6-bit DAC value of the fade: at level 254 every component
// is 63 (white), at level 0 its own colour.
constexpr uint8_t fadeComponent(uint8_t component, uint8_t level) {
    const uint32_t c = component >> 2;
    const uint16_t product = static_cast<uint16_t>((64 - c) * level);
    return static_cast<uint8_t>(c + (product >> 8));
}

// Uploads `count` palette entries (3 bytes each, 8-bit; at most the DAC's 256) to DAC entries
// firstIndex.., each component faded towards white by `level`.
void fadeFromWhite(const uint8_t* palette, uint8_t firstIndex, uint32_t count, uint8_t level);

// Uploads `count` palette entries unfaded (each component shifted right by 2).
void uploadPalette(const uint8_t* palette, uint8_t firstIndex, uint32_t count);
