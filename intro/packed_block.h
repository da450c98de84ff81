// PackedBlock, the run-length format of the two 16-colour pictures, and the pictures it fills.
#pragma once

#include <cstdint>

#include "core/data_space.h"
#include "intro/screen.h"

inline constexpr uint32_t packedPictureBytes = screenBytes;

// OverlayPicture: palette indices F0h..FFh; F0h is transparent in the top band.
inline constexpr uint8_t overlayTransparent = 0xF0;
inline uint8_t* overlayPicture() {
    return regionAt<uint8_t>(region::overlayPicture);
}

// DissolvePicture: 01h..0Fh (effect A's entries 1..15) and FFh for transparent.
inline constexpr uint8_t dissolveTransparent = 0xFF;
inline uint8_t* dissolvePicture() {
    return regionAt<uint8_t>(region::dissolvePicture);
}

// Decodes a PackedBlock of `blockSize` bytes into exactly 64,000 bytes at `destination`.
// An item of b = 80h..FFh is the literal b; an item b (00h..7Fh), n is a run of
// b + 128 x (n & 0Fh) copies of F0h + (n >> 4). Decoding stops at the 64,000th byte, whatever
// the data, and never reads past the block; output the block does not cover is F0h.
// Returns the number of block bytes read.
uint32_t unpackBlock(const uint8_t* block, uint32_t blockSize, uint8_t* destination);

// Turns the decoded dissolve block into DissolvePicture: F0h..FEh become 01h..0Fh, FFh stays.
void applyDissolvePostPass(uint8_t* picture);
