// The title screen: a dusk sky with stars over a setting striped sun, two mountain ridges and a
// calm sea that mirrors them, with the name in bevelled chrome letters glowing above it.
#include <cmath>
#include <string>
#include <vector>

#include "tools/art/colour.h"
#include "tools/art/painters.h"
#include "tools/art/picture_formats.h"
#include "tools/art/pixel_font.h"
#include "tools/art/quantize.h"

namespace art {
namespace {

constexpr int width = pictureWidth;
constexpr int height = pictureHeight;
constexpr float horizon = 134.0f;

// The big letters, drawn as strokes in a box of width w and height 1 (y grows downwards), with
// chamfered corners for a machined look.
struct Point {
    float x, y;
};
struct Letter {
    char character;
    float width;
    std::vector<std::vector<Point>> strokes;
};

const std::vector<Letter>& letters() {
    constexpr float c = 0.14f;  // chamfer
    static const std::vector<Letter> table = {
        {'L', 0.56f, {{{0, 0}, {0, 1}, {0.56f, 1}}}},
        {'U', 0.68f, {{{0, 0}, {0, 1 - c}, {c, 1}, {0.68f - c, 1}, {0.68f, 1 - c}, {0.68f, 0}}}},
        {'M', 0.86f, {{{0, 1}, {0, 0}, {0.43f, 0.55f}, {0.86f, 0}, {0.86f, 1}}}},
        {'E', 0.58f, {{{0.58f, 0}, {0, 0}, {0, 1}, {0.58f, 1}}, {{0, 0.5f}, {0.44f, 0.5f}}}},
        {'N', 0.68f, {{{0, 1}, {0, 0}, {0.68f, 1}, {0.68f, 0}}}},
        {'S',
         0.66f,
         {{{0.66f, c},
           {0.66f - c, 0},
           {c, 0},
           {0, c},
           {0, 0.5f - c},
           {c, 0.5f},
           {0.66f - c, 0.5f},
           {0.66f, 0.5f + c},
           {0.66f, 1 - c},
           {0.66f - c, 1},
           {c, 1},
           {0, 1 - c}}}},
        {'T', 0.66f, {{{0, 0}, {0.66f, 0}}, {{0.33f, 0}, {0.33f, 1}}}},
        {'O',
         0.70f,
         {{{c, 0},
           {0.70f - c, 0},
           {0.70f, c},
           {0.70f, 1 - c},
           {0.70f - c, 1},
           {c, 1},
           {0, 1 - c},
           {0, c},
           {c, 0}}}},
        {'R',
         0.66f,
         {{{0, 1},
           {0, 0},
           {0.66f - c, 0},
           {0.66f, c},
           {0.66f, 0.5f - c},
           {0.66f - c, 0.5f},
           {0, 0.5f}},
          {{0.34f, 0.5f}, {0.66f, 1}}}},
    };
    return table;
}

struct Segment {
    Point a, b;
};

float segmentDistance(Point p, const Segment& s) {
    const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const float px = p.x - s.a.x, py = p.y - s.a.y;
    const float t = clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    const float ex = px - t * dx, ey = py - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// The lettering as segments in screen pixels and its stroke radius.
struct Lettering {
    std::vector<Segment> segments;
    float radius;
    float top, bottom;
    // Signed distance in pixels: negative inside the strokes.
    float distance(float x, float y) const {
        float d = 1e9f;
        for (const Segment& s : segments) {
            d = std::min(d, segmentDistance({x, y}, s));
        }
        return d - radius;
    }
};

Lettering layOut(const std::string& text, float centreX, float top, float letterHeight) {
    const float gap = 0.17f;
    float total = 0;
    for (char ch : text) {
        for (const Letter& l : letters()) {
            if (l.character == ch) {
                total += l.width + gap;
            }
        }
    }
    total -= gap;
    Lettering out;
    out.radius = letterHeight * 0.09f;
    out.top = top;
    out.bottom = top + letterHeight;
    float x = centreX - total * letterHeight / 2;
    for (char ch : text) {
        for (const Letter& l : letters()) {
            if (l.character != ch) {
                continue;
            }
            for (const auto& stroke : l.strokes) {
                for (size_t i = 1; i < stroke.size(); ++i) {
                    out.segments.push_back(
                        {{x + stroke[i - 1].x * letterHeight, top + stroke[i - 1].y * letterHeight},
                         {x + stroke[i].x * letterHeight, top + stroke[i].y * letterHeight}});
                }
            }
            x += (l.width + gap) * letterHeight;
        }
    }
    return out;
}

// Smooth periodic value noise in one dimension, for the ridges and the sea.
float noise1(float x, uint32_t seed) {
    const int i = static_cast<int>(std::floor(x));
    const float f = x - static_cast<float>(i);
    const float u = f * f * (3 - 2 * f);
    return hash01(i, 0, seed) * (1 - u) + hash01(i + 1, 0, seed) * u;
}

float ridge(float x, uint32_t seed, float scale) {
    float value = 0, amplitude = 1, frequency = 1 / scale, total = 0;
    for (int octave = 0; octave < 5; ++octave) {
        value += amplitude * noise1(x * frequency, seed + octave);
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2;
    }
    return value / total;
}

const std::vector<RampKey> skyKeys = {
    {0, {6, 4, 26}},       {40, {24, 12, 62}},    {80, {86, 30, 108}},
    {110, {190, 64, 112}}, {126, {248, 128, 86}}, {horizon, {255, 188, 110}},
};

Rgb skyColour(float x, float y) {
    Rgb colour = ramp(skyKeys, y);
    // Stars, thinning out towards the glow of the horizon.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float star = hash01(ix, iy, 7);
    const float visibility = 1 - smoothstep(20, 95, y);
    if (star > 0.994f) {
        const float brightness = (star - 0.994f) / 0.006f;
        colour = mix(colour, {255, 250, 235}, visibility * (0.35f + 0.65f * brightness));
    }
    return colour;
}

constexpr float sunX = 160, sunY = 121, sunRadius = 44;

// The sun with its stripes cut out of the lower half, over the sky; `alpha` receives coverage.
Rgb sunColour(float x, float y, float* alpha) {
    const float d = std::hypot(x - sunX, y - sunY);
    *alpha = clamp01(sunRadius - d + 0.5f);
    const float v = (y - (sunY - sunRadius)) / (2 * sunRadius);  // 0 at the top
    // Stripes grow thicker towards the bottom.
    if (v > 0.24f) {
        const float band = (v - 0.24f) * 13.0f;
        const float phase = band - std::floor(band);
        const float cut = 0.12f + 0.6f * (v - 0.24f);
        if (phase < cut) {
            *alpha = 0;
        }
    }
    return ramp({{0, {255, 246, 170}}, {0.45f, {255, 178, 80}}, {1, {250, 60, 110}}}, v);
}

// Everything above the horizon.
Rgb paintSky(float x, float y) {
    Rgb colour = skyColour(x, y);
    // The halo of the sun.
    const float d = std::hypot(x - sunX, (y - sunY) * 1.3f);
    colour = colour + Rgb{255, 120, 90} * (0.45f * std::exp(-std::max(0.0f, d - sunRadius) / 26));
    float alpha = 0;
    const Rgb sun = sunColour(x, y, &alpha);
    colour = mix(colour, sun, alpha);
    // Far ridge, hazy; near ridge, dark with a rim of light.
    const float far = 96 + 26 * ridge(x + 40, 11, 46);
    if (y > far) {
        colour = mix(colour, Rgb{74, 34, 96}, 0.82f);
    }
    const float nearRidge = 114 + 20 * ridge(x, 23, 34);
    if (y > nearRidge) {
        const float rim = std::exp(-(y - nearRidge) / 1.5f);
        colour = mix(Rgb{22, 10, 38}, Rgb{220, 110, 120}, 0.5f * rim);
    }
    return colour;
}

Rgb paintBackground(float x, float y) {
    if (y < horizon) {
        return paintSky(x, y);
    }
    // The sea: the sky and sun mirrored with ripples, darker and bluer with depth.
    const float depth = (y - horizon) / (height - horizon);
    const float ripple = std::sin(y * 1.7f + 4 * ridge(x * 0.5f, 31, 9)) * (1 + 9 * depth);
    const float my = 2 * horizon - y + 1.5f * std::sin(y * 0.8f + x * 0.04f);
    Rgb mirrored =
        paintSky(std::clamp(x + ripple, 0.0f, width - 1.0f), std::clamp(my, 0.0f, horizon - 0.01f));
    Rgb colour = mix(mirrored, Rgb{10, 18, 52}, 0.35f + 0.45f * depth);
    // Glints on the crests of the waves.
    const float glint = hash01(static_cast<int>(x / 3), static_cast<int>(y), 41);
    if (glint > 0.95f && std::fabs(x - sunX) < 70 * (1 - 0.5f * depth)) {
        colour = mix(colour, Rgb{255, 220, 170}, 0.5f);
    }
    return colour;
}

// Chrome: the sky reflected above the middle, a dark horizon, warm ground below; lit from the
// upper left by the bevel's slope.
Rgb chromeColour(float v, float nx, float ny) {
    const Rgb base = ramp({{0, {40, 70, 190}},
                           {0.42f, {226, 236, 255}},
                           {0.5f, {255, 255, 255}},
                           {0.52f, {64, 30, 40}},
                           {0.64f, {150, 64, 48}},
                           {1, {255, 204, 120}}},
                          clamp01(v + 0.12f * ny));
    const float light = clamp01(0.72f - 0.5f * nx - 0.6f * ny);
    Rgb colour = base * (0.55f + 0.6f * light);
    const float specular = std::pow(clamp01(-0.7f * nx - 0.7f * ny), 12.0f);
    return colour + Rgb{255, 255, 255} * specular;
}

void drawLettering(std::vector<Rgb>& canvas, const Lettering& text) {
    const float glowRadius = 9;
    const int x0 = 0, x1 = width;
    const int y0 = std::max(0, static_cast<int>(text.top - 20));
    const int y1 = std::min(height, static_cast<int>(text.bottom + 20));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Rgb& pixel = canvas[static_cast<size_t>(y) * width + x];
            const float px = x + 0.5f, py = y + 0.5f;
            // Drop shadow first, then the glow, the outline and the body.
            const float shadow = text.distance(px - 4, py - 4);
            pixel = pixel * (1 - 0.55f * clamp01(1 - shadow / 3));
            const float d = text.distance(px, py);
            if (d > 0) {
                pixel = pixel + Rgb{255, 96, 190} * (0.55f * std::exp(-d / glowRadius));
            }
            const float outline = clamp01(2.2f - d);
            pixel = mix(pixel, Rgb{12, 6, 24}, outline);
            const float body = clamp01(0.5f - d);
            if (body > 0) {
                const float e = 0.35f;
                const float nx = (text.distance(px + e, py) - text.distance(px - e, py)) / (2 * e);
                const float ny = (text.distance(px, py + e) - text.distance(px, py - e)) / (2 * e);
                // Flat on top of the stroke, sloped at its edges.
                const float slope = smoothstep(-text.radius, 0, d);
                const float v = (py - text.top) / (text.bottom - text.top);
                pixel = mix(pixel, chromeColour(v, nx * slope, ny * slope), body);
            }
        }
    }
}

// A four-pointed sparkle of light.
void drawSparkle(std::vector<Rgb>& canvas, float cx, float cy, float size) {
    for (int y = static_cast<int>(cy - size); y <= static_cast<int>(cy + size); ++y) {
        for (int x = static_cast<int>(cx - size); x <= static_cast<int>(cx + size); ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height) {
                continue;
            }
            const float dx = std::fabs(x - cx), dy = std::fabs(y - cy);
            const float arms = std::exp(-dx * dy * 1.2f) * (1 - std::max(dx, dy) / size);
            const float core = std::exp(-(dx * dx + dy * dy) / 3);
            Rgb& pixel = canvas[static_cast<size_t>(y) * width + x];
            pixel = pixel + Rgb{255, 250, 235} * clamp01(std::max(arms, 0.0f) + core);
        }
    }
}

void drawSmallText(std::vector<Rgb>& canvas, const std::string& text, int centreX, int top,
                   Rgb colour, float shadowStrength) {
    const int left = centreX - textWidth(text, 1) / 2;
    const auto put = [&canvas](int x, int y, Rgb c, float a) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            Rgb& pixel = canvas[static_cast<size_t>(y) * width + x];
            pixel = mix(pixel, c, a);
        }
    };
    drawText(text, left + 1, top + 1, 1, [&](int x, int y) {
        put(x, y, Rgb{8, 4, 20}, shadowStrength);
    });
    drawText(text, left, top, 1, [&](int x, int y) {
        const float v = static_cast<float>(y - top) / glyphHeight;
        put(x, y, mix(colour, colour * 0.7f, v), 1);
    });
}

}  // namespace

tools::IndexedImage paintTitle() {
    std::vector<Rgb> canvas(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 2x2 samples per pixel for the sun's edge and the ridges.
            Rgb sum;
            for (int s = 0; s < 4; ++s) {
                sum =
                    sum + paintBackground(x + 0.25f + 0.5f * (s & 1), y + 0.25f + 0.5f * (s >> 1));
            }
            canvas[static_cast<size_t>(y) * width + x] = sum * 0.25f;
        }
    }
    const Lettering name = layOut("LUMENSTORM", 160, 22, 34);
    drawLettering(canvas, name);
    drawSparkle(canvas, name.segments.front().a.x + 1, name.top + 1, 11);
    drawSparkle(canvas, 253, name.bottom - 2, 8);
    drawSmallText(canvas, "A 64K INTRO BY TIRMAK", 160, 68, Rgb{255, 226, 250}, 0.8f);
    drawSmallText(canvas, "FJORDCON'97", 160, 186, Rgb{150, 170, 230}, 0.6f);
    // Without dither: 256 colours leave bands of one DAC step in the sky, which do not show,
    // and the flat runs pack a quarter smaller than a dither pattern.
    return quantize(canvas, width, height, Dither::none);
}

}  // namespace art
