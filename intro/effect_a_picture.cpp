// Effect A's picture: a wobbling, scrolling lens layer plus a ring layer around the centre.
#include "core/sine_table.h"
#include "core/table_regions.h"
#include "intro/effect_a.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"

EffectAFrame effectAFrame(uint32_t tick) {
    const int32_t* sine = sineTable();
    const uint32_t slow = tick >> 4;
    const int32_t s1 = sine[slow % sineTableLength];
    const int32_t s2 = sine[(slow + 306) % sineTableLength];
    return {static_cast<uint8_t>(((s1 + 65536) >> 10) + (tick >> 3)), wobblePhase(s2)};
}

void drawEffectAPictureReference(uint32_t tick) {
    const EffectAFrame frame = effectAFrame(tick);
    const uint8_t* texels = texture(1);
    const int8_t* wobble = wobbleTable() + frame.phase;
    const uint32_t* lens = effectAMap();
    uint8_t* out = frameBuffer();
    for (uint32_t y = 0; y < screenHeight; ++y) {
        // The polar map's centre (225, 140) lands on the screen's centre.
        const uint32_t* rings = effectBMap() + (y + 40) * effectBMapWidth + 65;
        for (uint32_t x = 0; x < screenWidth; ++x) {
            const uint32_t a = *lens++;
            const uint32_t b = rings[x];
            const uint8_t uA = mapEntryU(a);
            const uint8_t uL = static_cast<uint8_t>(wobble[uA] + uA);
            const uint8_t vL = static_cast<uint8_t>(mapEntryV(a) + frame.scroll);
            const uint8_t uR = static_cast<uint8_t>(mapEntryU(b) - frame.scroll);
            const uint8_t vR = mapEntryV(b);
            *out++ = static_cast<uint8_t>(texels[vL * mapSide + uL] + texels[vR * mapSide + uR]);
        }
    }
}

void drawDissolve(uint32_t elapsedTicks) {
    // A byte, so that the compiler compares the thresholds as bytes, 16 at a time.
    const uint8_t level = static_cast<uint8_t>(elapsedTicks >> 3 < 255 ? elapsedTicks >> 3 : 255);
    const uint8_t* __restrict__ picture = regionAt<uint8_t>(region::dissolvePicture);
    const uint8_t* __restrict__ thresholds = noiseMap();
    uint8_t* __restrict__ out = frameBuffer();
    for (uint32_t y = 80; y < screenHeight; ++y) {
        // Rows of 320 pixels read 320 thresholds from 256-byte rows: x >= 256 runs on into
        // the next row.
        const uint8_t* n = thresholds + (y - 80) * mapSide;
        for (uint32_t x = 0; x < screenWidth; ++x) {
            // Every pixel is stored, the old one where the picture's is not shown: no branch
            // on the noise, and the compiler may take 16 pixels at a time.
            const uint8_t p = picture[y * screenWidth + x];
            uint8_t& pixel = out[y * screenWidth + x];
            pixel = n[x] <= level && p < 0x80 ? p : pixel;
        }
    }
}
