// The five textures, each with its 32-colour slice of ScenePalette, and the blur pass.
#include "intro/textures.h"

#include <cstring>

#include "core/show_state.h"
#include "core/sine_table.h"
#include "core/table_regions.h"
#include "data/embedded.h"
#include "intro/random.h"

namespace {

// Fills five texture maps, each with its own band of palette indices, and copies the matching
// colours into ScenePalette. Two are scaled copies of FractalMap, two combine it with the sine
// table, and one is blurred random noise. FractalMap and the sine table must therefore be built
// first, and the noise depends on how many random values were drawn before it.
constexpr uint32_t sliceColours = 32;
constexpr uint32_t sliceBytes = sliceColours * 3;
constexpr uint32_t sliceCount = 6;

// Copies palette block `block` (0-based) of the embedded slices to ScenePalette from
// `firstEntry` on. A short item copies what it holds.
void copyPaletteSlice(uint32_t block, uint32_t firstEntry) {
    const uint32_t size = embeddedItemSize(EmbeddedItemId::paletteSlices);
    const uint32_t start = block * sliceBytes;
    // Returning here keeps size - start from wrapping below zero. With 200 bytes, block 2 starts
    // at 192 and copies 8.
    if (start >= size) {
        return;
    }
    const uint32_t bytes = size - start < sliceBytes ? size - start : sliceBytes;
    std::memcpy(scenePalette() + firstEntry * 3,
                embeddedItem(EmbeddedItemId::paletteSlices) + start, bytes);
}

// Texel value `base` + FractalMap / 8, for textures 1 and 4.
void buildFractalTexture(uint8_t* destination, uint8_t base) {
    const uint8_t* fractal = fractalMap();
    for (uint32_t i = 0; i < mapBytes; ++i) {
        // The shift leaves 0..31, so texels stay within the 32 entries from base: 255 with base 64
        // gives 95.
        destination[i] = static_cast<uint8_t>((fractal[i] >> 3) + base);
    }
}

// Distance of (x, y) from the map's centre (128, 128).
uint32_t distanceFromCentre(uint32_t x, uint32_t y) {
    const int32_t dx = static_cast<int32_t>(x) - 128;
    const int32_t dy = static_cast<int32_t>(y) - 128;
    return intSqrt(static_cast<uint32_t>(dx * dx + dy * dy));
}

}  // namespace

static_assert(sliceCount * sliceBytes == 576);

// The weights add up to 16, so the shift by 4 leaves flat areas unchanged. The maps must not
// overlap, because the destination is cleared before the source is read.
void blurPass(const uint8_t* source, uint8_t* destination) {
    std::memset(destination, 0, mapBytes);
    for (uint32_t y = 1; y < mapSide - 1; ++y) {
        for (uint32_t x = 1; x < mapSide - 1; ++x) {
            const uint8_t* c = source + y * mapSide + x;
            // Signed, so that -row is -256 and not a huge unsigned offset.
            constexpr int32_t row = mapSide;
            const uint32_t edges = c[-1] + c[1] + c[-row] + c[row];
            const uint32_t corners = c[-row - 1] + c[-row + 1] + c[row - 1] + c[row + 1];
            destination[y * mapSide + x] =
                static_cast<uint8_t>((4 * c[0] + 2 * edges + corners) >> 4);
        }
    }
}

// Stripes along u, bent by FractalMap: 0..23.
void buildTexture5() {
    const int32_t* sine = sineTable();
    const uint8_t* fractal = fractalMap();
    uint8_t* destination = texture(5);
    for (uint32_t y = 0; y < mapSide; ++y) {
        for (uint32_t x = 0; x < mapSide; ++x) {
            const uint32_t f = fractal[y * mapSide + x];
            const int32_t stripes = sine[(32 * x) % sineTableLength] + 65536;
            const int32_t bend = sine[(4 * f) % sineTableLength] + 65536;
            // Adding 65536 lifts each sine above zero before the shift, and the bend counts
            // double: two sines of 0 give 196608 >> 14 = 12.
            destination[y * mapSide + x] = static_cast<uint8_t>((stripes + 2 * bend) >> 14);
        }
    }
    copyPaletteSlice(0, 0);
}

void buildTexture4() {
    buildFractalTexture(texture(4), 32);
    copyPaletteSlice(1, 32);
}

void buildTexture1() {
    buildFractalTexture(texture(1), 64);
    copyPaletteSlice(2, 64);
}

// Radial noise, fading towards the corners, blurred four times: 96..127.
void buildTexture2() {
    uint8_t* destination = texture(2);
    for (uint32_t y = 0; y < mapSide; ++y) {
        for (uint32_t x = 0; x < mapSide; ++x) {
            const int32_t d = static_cast<int32_t>(distanceFromCentre(x, y));
            const int32_t r = (nextRandom() >> 2) & 0x1F;
            // The distance is 181 at the corner (0, 0), so the factor stays positive: r = 31 gives
            // 44 at the centre and 0 there.
            destination[y * mapSide + x] = static_cast<uint8_t>((r * (183 - d)) >> 7);
        }
    }
    uint8_t* scratch = blurScratch();
    // The passes swap the two maps, so only an even number leaves the result in the texture.
    blurPass(destination, scratch);
    blurPass(scratch, destination);
    blurPass(destination, scratch);
    blurPass(scratch, destination);
    for (uint32_t i = 0; i < mapBytes; ++i) {
        destination[i] = static_cast<uint8_t>(destination[i] + 96);
    }
    copyPaletteSlice(4, 96);
}

// Rings around the centre, disturbed by FractalMap: 128..159.
void buildTexture3() {
    const int32_t* sine = sineTable();
    const uint8_t* fractal = fractalMap();
    uint8_t* destination = texture(3);
    for (uint32_t y = 0; y < mapSide; ++y) {
        for (uint32_t x = 0; x < mapSide; ++x) {
            const uint32_t d = distanceFromCentre(x, y);
            // Four units of FractalMap shift the phase as far as one pixel of distance, 32 table
            // steps.
            const uint32_t e = (32 * d + 8 * fractal[y * mapSide + x]) % sineTableLength;
            destination[y * mapSide + x] = static_cast<uint8_t>(((sine[e] + 65536) >> 12) + 128);
        }
    }
    copyPaletteSlice(5, 128);
}
