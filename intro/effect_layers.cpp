// The 2D effects' fast picture loop, the shifted texture it reads, and both effects' pictures
// through it (not on the 386, which draws with the plain loops).
#include "intro/effect_layers.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Texture 1 transposed, each row twice (texel (u, v) at u x 512 + v and u x 512 + 256 + v), and
// the first layer's table of the frame: in the 3D parts' vertex and face records, which the 2D
// parts leave free.
constexpr uint32_t transposedRow = 2 * mapSide;
uint8_t* transposedTexture1() {
    return regionAt<uint8_t>(region::viewVertices);
}
uint8_t* firstLayerTable() {
    return regionAt<uint8_t>(region::faceListA);
}
static_assert(region::viewVertices + mapSide * transposedRow <= region::faceListA);
static_assert(region::faceListA + mapBytes <= region::faceListB);

void transposeTexture1() {
    const uint8_t* from = texture(1);
    uint8_t* to = transposedTexture1();
#if defined(__SSE2__)
    // Blocks of 8 rows by 16 columns (eight registers): three rounds of interleaving row i
    // with row i + 4 leave columns 2k and 2k + 1 in register k, eight bytes each.
    for (uint32_t v = 0; v < mapSide; v += 8) {
        for (uint32_t u = 0; u < mapSide; u += 16) {
            __m128i rows[8];
            for (uint32_t i = 0; i < 8; ++i) {
                rows[i] =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + (v + i) * mapSide + u));
            }
            for (int round = 0; round < 3; ++round) {
                const __m128i next[8] = {
                    _mm_unpacklo_epi8(rows[0], rows[4]), _mm_unpackhi_epi8(rows[0], rows[4]),
                    _mm_unpacklo_epi8(rows[1], rows[5]), _mm_unpackhi_epi8(rows[1], rows[5]),
                    _mm_unpacklo_epi8(rows[2], rows[6]), _mm_unpackhi_epi8(rows[2], rows[6]),
                    _mm_unpacklo_epi8(rows[3], rows[7]), _mm_unpackhi_epi8(rows[3], rows[7])};
                for (uint32_t i = 0; i < 8; ++i) {
                    rows[i] = next[i];
                }
            }
            for (uint32_t k = 0; k < 8; ++k) {
                uint8_t* column = to + (u + 2 * k) * transposedRow + v;
                const __m128i high = _mm_unpackhi_epi64(rows[k], rows[k]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(column), rows[k]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(column + mapSide), rows[k]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(column + transposedRow), high);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(column + transposedRow + mapSide),
                                 high);
            }
        }
    }
#else
    for (uint32_t v = 0; v < mapSide; ++v) {
        for (uint32_t u = 0; u < mapSide; ++u) {
            to[u * transposedRow + v] = to[u * transposedRow + mapSide + v] = from[v * mapSide + u];
        }
    }
#endif
}

// Entry u x 256 + v: texture 1 at column column[u] of row v + rowShift (mod 256), that is row
// column[u] of the transposed texture turned left by rowShift.
void buildFirstLayerTable(const EffectLayers& layers) {
    transposeTexture1();
    const uint8_t* transposed = transposedTexture1() + layers.rowShift;
    uint8_t* to = firstLayerTable();
    for (uint32_t u = 0; u < mapSide; ++u, to += mapSide) {
        std::memcpy(to, transposed + layers.column[u] * transposedRow, mapSide);
    }
}

// The frame's pixels: texel firstTexel(entry) of firstTexels plus the second layer's texel.
template <typename FirstTexel>
void drawLayers(const EffectLayers& layers, const uint8_t* firstTexels, FirstTexel firstTexel) {
    // Read from the record, not formed from the data space's base: a register of its own.
    const uint8_t* shifted = layers.secondTexture;
    const uint32_t* first = layers.firstMap;
    const uint32_t* second = layers.secondMap;
    uint8_t* __restrict__ out = frameBuffer();
    for (uint32_t y = 0; y < screenHeight; ++y) {
        // Unrolled: the loop's own count and branch are a fifth of a pixel's instructions.
#pragma GCC unroll 4
        for (uint32_t x = 0; x < screenWidth; ++x) {
            // An entry's low half is v x 256 + u, a texel's offset in its texture. Offsets as
            // wide as a pointer, so that the texture's place adds in the address.
            const size_t b = second[x];
            out[x] = static_cast<uint8_t>(firstTexels[firstTexel(size_t{first[x]})] +
                                          shifted[b & 0xFFFF]);
        }
        first += layers.firstStride;
        second += effectBMapWidth;
        out += screenWidth;
    }
}

}  // namespace

void drawEffectLayers(const EffectLayers& layers) {
    if (layers.firstByTable) {
        buildFirstLayerTable(layers);
        const uint8_t* table = firstLayerTable();
        asm("" : "+r"(table));  // a register of its own, not the data space's base plus a constant
        drawLayers(layers, table, [](size_t a) { return ((a & 0xFF) << 8) | ((a >> 8) & 0xFF); });
        return;
    }
    const size_t rowStep = static_cast<size_t>(layers.rowShift) << 8;
    drawLayers(layers, texture(1),
               [&](size_t a) { return ((a + rowStep) & 0xFF00) | layers.column[a & 0xFF]; });
}

#if !defined(__i386__)

void drawEffectAPicture(uint32_t tick) {
    const EffectAFrame frame = effectAFrame(tick);
    const int8_t* wobble = wobbleTable() + frame.phase;
    // The polar map's centre (225, 140) lands on the screen's centre.
    EffectLayers layers{effectAMap(),
                        effectAMapWidth,
                        effectBMap() + 40 * effectBMapWidth + 65,
                        shiftedTexture1(),
                        frame.scroll,
                        true,
                        {}};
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
    EffectLayers layers{effectBMap(),
                        effectBMapWidth,
                        effectBMap() + 50 * effectBMapWidth + 90,
                        shiftedTexture1(),
                        frame.turn,
                        false,
                        {}};
    for (uint32_t u = 0; u < 256; ++u) {
        layers.column[u] = static_cast<uint8_t>(wobble[static_cast<uint8_t>(u + frame.scroll)]);
    }
    shiftTexture1(frame.turn, frame.scroll);
    drawEffectLayers(layers);
}

#endif
