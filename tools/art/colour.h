// Colours for the painters: floating-point RGB (0..255), keyed ramps and palettes made of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/common/png_image.h"

namespace art {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, float s) {
    return {a.r * s, a.g * s, a.b * s};
}
inline Rgb mix(Rgb a, Rgb b, float t) {
    return a + (b - a) * t;
}

inline float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}
inline float smoothstep(float edge0, float edge1, float x) {
    const float t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// A colour ramp through keys at increasing positions; positions outside take the end colours.
struct RampKey {
    float at;
    Rgb colour;
};
Rgb ramp(const std::vector<RampKey>& keys, float at);

// Fills palette entries first..last from the ramp, keys given in entry numbers.
void fillPalette(tools::Palette& palette, int first, int last, const std::vector<RampKey>& keys);

// One palette entry from a colour, rounded and clamped to 0..255.
void setEntry(tools::Palette& palette, int index, Rgb colour);
Rgb entry(const tools::Palette& palette, int index);

// A deterministic hash of two integers to 0..1, for stars and grain.
float hash01(int x, int y, uint32_t seed);

}  // namespace art
