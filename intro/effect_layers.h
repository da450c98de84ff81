// The 2D effects' fast picture loop: per pixel the sum of two layers of texture 1, with what
// changes from frame to frame taken out of the loop into a column table and a shifted copy of
// the texture. The plain per-pixel loops (drawEffectAPictureReference, B likewise) are its
// reference.
#pragma once

#include <cstdint>

#include "core/data_space.h"

// The two layers of one frame. The first reads texture 1 at column column[u] and row
// (v + rowShift) mod 256 of its map entry (u, v); the second reads shiftedTexture1() at its
// entry's own (u, v).
struct EffectLayers {
    const uint32_t* firstMap;      // the entry of screen (0, 0)
    uint32_t firstStride;          // entries from one screen row to the next
    const uint32_t* secondMap;     // the entry of screen (0, 0), in rows of the polar map
    const uint8_t* secondTexture;  // shiftedTexture1()
    uint8_t rowShift;
    // Through a table of the frame (texture 1 with the column table and the row shift applied,
    // built by transposing it): fewer steps a pixel, but a texture's worth of texels in use. B's
    // columns stay in a band around column 0, whose few lines texture 1 itself serves better.
    bool firstByTable;
    uint8_t column[256];
};

// Texture 1 shifted for the frame, in the blur's scratch region (free once the tables are
// built): texel (u, v) = texture 1 ((u - columnShift) mod 256, (v - rowShift) mod 256).
inline uint8_t* shiftedTexture1() {
    return regionAt<uint8_t>(region::blurScratch);
}
void shiftTexture1(uint8_t rowShift, uint8_t columnShift);

// The full-screen picture into FrameBuffer; needs shiftTexture1 for the frame.
void drawEffectLayers(const EffectLayers& layers);
