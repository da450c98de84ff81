// Ramps, palette entries and the painters' hash.
#include "tools/art/colour.h"

#include <cmath>

namespace art {

// Blends colours between keyed positions and moves them in and out of palettes of three bytes per
// entry; a separate integer hash gives repeatable noise. fillPalette samples the ramp at each
// entry number and stores through setEntry. Keys must be non-empty and ascending; the divisor is
// never zero, since the position already lies above the previous key.
Rgb ramp(const std::vector<RampKey>& keys, float at) {
    if (at <= keys.front().at) {
        return keys.front().colour;
    }
    for (size_t i = 1; i < keys.size(); ++i) {
        if (at <= keys[i].at) {
            const float t = (at - keys[i - 1].at) / (keys[i].at - keys[i - 1].at);
            return mix(keys[i - 1].colour, keys[i].colour, t);
        }
    }
    return keys.back().colour;
}

void fillPalette(tools::Palette& palette, int first, int last, const std::vector<RampKey>& keys) {
    for (int i = first; i <= last; ++i) {
        setEntry(palette, i, ramp(keys, static_cast<float>(i)));
    }
}

void setEntry(tools::Palette& palette, int index, Rgb colour) {
    const auto component = [](float value) {
        // Clamping comes before rounding, so the result fits a byte: 127.5 becomes 128 and 300
        // becomes 255.
        return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
    };
    palette[3 * index] = component(colour.r);
    palette[3 * index + 1] = component(colour.g);
    palette[3 * index + 2] = component(colour.b);
}

Rgb entry(const tools::Palette& palette, int index) {
    return {static_cast<float>(palette[3 * index]), static_cast<float>(palette[3 * index + 1]),
            static_cast<float>(palette[3 * index + 2])};
}

float hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    // The low 24 bits fit a float exactly, so both 0 and 1 can occur.
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

}  // namespace art
