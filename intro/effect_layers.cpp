// The 2D effects' fast picture loop, the shifted texture it reads, and both effects' pictures
// through it (not on the 386, which draws with the plain loops).
#include "intro/effect_layers.h"

#include <cstddef>
#include <cstring>

#include "core/table_regions.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"

void shiftTexture1(uint8_t rowShift, uint8_t columnShift) {
    const uint8_t* from = texture(1);
    uint8_t* to = shiftedTexture1();
    const uint32_t split = mapSide - columnShift;
    for (uint32_t v = 0; v < mapSide; ++v, to += mapSide) {
        // Row v is source row v - rowShift turned right by columnShift.
        const uint8_t* row = from + static_cast<uint8_t>(v - rowShift) * mapSide;
        std::memcpy(to + columnShift, row, split);
        std::memcpy(to, row + split, columnShift);
    }
}

void drawEffectLayers(const EffectLayers& layers) {
    const uint8_t* texels = texture(1);
    // Read from the record, not formed from the data space's base: a register of its own.
    const uint8_t* shifted = layers.secondTexture;
    const size_t rowStep = static_cast<size_t>(layers.rowShift) << 8;
    const uint32_t* first = layers.firstMap;
    const uint32_t* second = layers.secondMap;
    uint8_t* __restrict__ out = frameBuffer();
    for (uint32_t y = 0; y < screenHeight; ++y) {
        // Unrolled: the loop's own count and branch are a fifth of a pixel's instructions.
#pragma GCC unroll 4
        for (uint32_t x = 0; x < screenWidth; ++x) {
            // An entry's low half is v x 256 + u, a texel's offset in its texture.
            // Offsets as wide as a pointer, so that the texture's place adds in the address.
            const size_t a = first[x];
            const size_t firstTexel = ((a + rowStep) & 0xFF00) | layers.column[a & 0xFF];
            const size_t b = second[x];
            out[x] = static_cast<uint8_t>(texels[firstTexel] + shifted[b & 0xFFFF]);
        }
        first += layers.firstStride;
        second += effectBMapWidth;
        out += screenWidth;
    }
}

#if !defined(__i386__)

void drawEffectAPicture(uint32_t tick) {
    const EffectAFrame frame = effectAFrame(tick);
    const int8_t* wobble = wobbleTable() + frame.phase;
    // The polar map's centre (225, 140) lands on the screen's centre.
    EffectLayers layers{
        effectAMap(),      effectAMapWidth, effectBMap() + 40 * effectBMapWidth + 65,
        shiftedTexture1(), frame.scroll,    {}};
    for (uint32_t u = 0; u < 256; ++u) {
        layers.column[u] = static_cast<uint8_t>(wobble[u] + u);
    }
    shiftTexture1(0, frame.scroll);
    drawEffectLayers(layers);
}

void drawEffectBPicture(uint32_t tick) {
    const EffectBFrame frame = effectBFrame(tick);
    const int8_t* wobble = wobbleTable() + frame.phase;
    // Centres at screen (225, 140) and (135, 90). The first layer's column is the wobble value
    // alone: a band around column 0.
    EffectLayers layers{
        effectBMap(),      effectBMapWidth, effectBMap() + 50 * effectBMapWidth + 90,
        shiftedTexture1(), frame.turn,      {}};
    for (uint32_t u = 0; u < 256; ++u) {
        layers.column[u] = static_cast<uint8_t>(wobble[static_cast<uint8_t>(u + frame.scroll)]);
    }
    shiftTexture1(frame.turn, frame.scroll);
    drawEffectLayers(layers);
}

#endif
