// The overlay frame, the two effect palettes and the dissolve picture: pictures in the few
// colours that every part shares.
#include <cmath>
#include <string>
#include <vector>

#include "tools/art/colour.h"
#include "tools/art/painters.h"
#include "tools/art/picture_formats.h"
#include "tools/art/pixel_font.h"

namespace art {
namespace {

// Overlay colours 240..255.
constexpr uint8_t clear = 0xF0;      // transparent in the band
constexpr uint8_t steelDark = 0xF1;  // F1..F7: steel, dark to light
constexpr uint8_t steelLight = 0xF7;
constexpr uint8_t goldDark = 0xF8;  // F8..FD: gold, dark to light
constexpr uint8_t goldLight = 0xFD;
constexpr uint8_t highlight = 0xFE;
constexpr uint8_t outline = 0xFF;

tools::Palette overlayPalette() {
    tools::Palette palette{};
    setEntry(palette, clear, {24, 20, 36});
    fillPalette(palette, steelDark, steelLight,
                {{steelDark, {28, 30, 52}}, {0xF4, {92, 104, 150}}, {steelLight, {200, 212, 240}}});
    fillPalette(palette, goldDark, goldLight,
                {{goldDark, {110, 50, 20}}, {0xFA, {214, 128, 40}}, {goldLight, {255, 236, 150}}});
    setEntry(palette, highlight, {255, 255, 255});
    setEntry(palette, outline, {6, 4, 14});
    return palette;
}

struct Picture {
    tools::IndexedImage image;
    explicit Picture(uint8_t background) {
        image.width = pictureWidth;
        image.height = pictureHeight;
        image.pixels.assign(pictureBytes, background);
    }
    void set(int x, int y, uint8_t value) {
        if (x >= 0 && y >= 0 && x < pictureWidth && y < pictureHeight) {
            image.pixels[static_cast<size_t>(y) * pictureWidth + x] = value;
        }
    }
    uint8_t at(int x, int y) const {
        return image.pixels[static_cast<size_t>(y) * pictureWidth + x];
    }
    void hline(int x0, int x1, int y, uint8_t value) {
        for (int x = x0; x <= x1; ++x) {
            set(x, y, value);
        }
    }
};

// Text shaded from `last` at the top down to `first`, with an outline of `edge`.
void gradientText(Picture& picture, const std::string& text, int centreX, int top, int scale,
                  uint8_t first, uint8_t last, uint8_t edge) {
    const int left = centreX - textWidth(text, scale) / 2;
    const int textHeight = glyphHeight * scale;
    drawText(text, left, top, scale, [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                picture.set(x + dx, y + dy, edge);
            }
        }
    });
    drawText(text, left, top, scale, [&](int x, int y) {
        const int step = (y - top) * (last - first + 1) / textHeight;
        picture.set(x, y, static_cast<uint8_t>(last - step));
    });
}

}  // namespace

tools::IndexedImage paletteSwatch(const tools::Palette& palette) {
    tools::IndexedImage swatch;
    swatch.width = 128;
    swatch.height = 128;
    swatch.pixels.resize(128 * 128);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            swatch.pixels[static_cast<size_t>(y) * 128 + x] =
                static_cast<uint8_t>(y / 8 * 16 + x / 8);
        }
    }
    swatch.palette = palette;
    return swatch;
}

tools::IndexedImage paintOverlay() {
    Picture p(clear);
    // The frame line all round: outline outside, steel inside it.
    for (int y = 0; y < pictureHeight; ++y) {
        p.set(0, y, steelDark + 2);
        p.set(pictureWidth - 1, y, steelDark + 2);
    }
    p.hline(0, pictureWidth - 1, 0, steelDark + 2);
    p.hline(0, pictureWidth - 1, pictureHeight - 1, steelDark + 2);
    p.hline(1, pictureWidth - 2, 1, outline);
    for (int y = 1; y < 40; ++y) {
        p.set(1, y, outline);
        p.set(pictureWidth - 2, y, outline);
    }

    // The name plate: a bevelled steel plate with chamfered ends, hanging from the top line.
    const int plateLeft = 86, plateRight = 233, plateTop = 2, plateBottom = 25, chamfer = 8;
    for (int y = plateTop; y <= plateBottom; ++y) {
        const int inset = std::max(0, y - (plateBottom - chamfer));
        const int x0 = plateLeft + inset, x1 = plateRight - inset;
        const int shade = std::clamp(6 - (y - plateTop) * 5 / (plateBottom - plateTop), 0, 6);
        p.hline(x0, x1, y, static_cast<uint8_t>(steelDark + shade));
        p.set(x0 - 1, y, outline);
        p.set(x1 + 1, y, outline);
        p.set(x0, y, steelLight);
        p.set(x1, y, steelDark);
    }
    p.hline(plateLeft + chamfer + 1, plateRight - chamfer - 1, plateBottom + 1, outline);
    p.hline(plateLeft + 1, plateRight - 1, plateTop, highlight);
    // Rivets at the plate's ends.
    for (int x : {plateLeft + 6, plateRight - 6}) {
        p.set(x, 8, highlight);
        p.set(x + 1, 9, steelDark);
        p.set(x, 9, steelLight);
    }
    gradientText(p, "LUMENSTORM", 160, 7, 2, goldDark, goldLight, outline);

    // Rails from the plate to the sides: a bright line over a dark one, ending in a short drop.
    for (int side = 0; side < 2; ++side) {
        const int from = side == 0 ? 2 : plateRight + 2;
        const int to = side == 0 ? plateLeft - 2 : pictureWidth - 3;
        p.hline(from, to, 12, steelLight);
        p.hline(from, to, 13, steelDark + 3);
        p.hline(from, to, 14, outline);
        p.hline(from, to, 16, goldDark + 2);
        p.hline(from, to, 17, outline);
        // Studs every 24 pixels.
        for (int x = from + 10; x < to - 4; x += 24) {
            p.set(x, 12, highlight);
            p.set(x, 16, goldLight);
        }
    }
    return {p.image.width, p.image.height, p.image.pixels, overlayPalette()};
}

tools::IndexedImage paintEffectPalette(Effect effect) {
    tools::Palette palette{};
    // Entries 1..15 are the dissolve picture's colours (effect A), kept in both palettes.
    setEntry(palette, 1, {4, 2, 12});
    fillPalette(palette, 2, 8, {{2, {30, 50, 120}}, {5, {110, 170, 240}}, {8, {240, 250, 255}}});
    fillPalette(palette, 9, 15, {{9, {120, 52, 16}}, {12, {236, 150, 44}}, {15, {255, 246, 190}}});
    if (effect == Effect::a) {
        // Texture sums lie in 128..190, most of them around 160: cool water with a bright crest.
        fillPalette(palette, 16, 127, {{16, {0, 0, 10}}, {127, {0, 4, 30}}});
        fillPalette(palette, 128, 239,
                    {{128, {0, 4, 30}},
                     {142, {6, 18, 72}},
                     {151, {16, 66, 144}},
                     {157, {52, 152, 212}},
                     {161, {196, 234, 252}},
                     {165, {244, 194, 104}},
                     {171, {186, 84, 42}},
                     {178, {92, 26, 62}},
                     {186, {30, 6, 40}},
                     {239, {10, 0, 20}}});
    } else {
        // Embers and magenta light, cooling to a deep blue.
        fillPalette(palette, 16, 127, {{16, {0, 0, 0}}, {127, {16, 0, 20}}});
        fillPalette(palette, 128, 239,
                    {{128, {16, 0, 20}},
                     {143, {56, 0, 70}},
                     {151, {150, 8, 104}},
                     {156, {236, 50, 70}},
                     {160, {255, 156, 40}},
                     {163, {255, 244, 170}},
                     {167, {120, 224, 204}},
                     {173, {24, 120, 164}},
                     {181, {10, 36, 90}},
                     {239, {0, 0, 16}}});
    }
    const tools::Palette overlay = paintOverlay().palette;
    std::copy(overlay.begin() + 3 * overlayFirstColour, overlay.end(),
              palette.begin() + 3 * overlayFirstColour);

    return paletteSwatch(palette);
}

tools::IndexedImage paintDissolve() {
    // F0h..FEh become effect A's entries 1..15 in the show: F0 shadow, F1..F7 ice, F8..FE gold.
    constexpr uint8_t transparent = 0xFF;
    constexpr uint8_t shadow = 0xF0;
    constexpr uint8_t iceDark = 0xF1, iceLight = 0xF7, goldFirst = 0xF8, goldLast = 0xFE;
    Picture p(transparent);

    gradientText(p, "CODE . MUSIC . DESIGN", 160, 88, 1, iceDark, iceLight, shadow);
    gradientText(p, "TIRMAK", 160, 100, 3, goldFirst, goldLast, shadow);

    gradientText(p, "GREETINGS TO", 160, 132, 2, goldFirst, goldLast, shadow);
    const char* names[3][4] = {
        {"NULLSECTOR", "POLAR NIGHTS", "DRIFTWOOD", "HALCYON"},
        {"FERRITE", "KVANT", "THE LOST PIXEL", "SUNDOG"},
        {"MOSAIK", "AURORA", "FJORDCON CREW", "YOU!"},
    };
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 4; ++row) {
            gradientText(p, names[column][row], 56 + column * 104, 154 + row * 10, 1, iceDark,
                         iceLight, shadow);
        }
    }

    // Preview colours: effect A's DAC entries 1..15 at F0h..FEh.
    const tools::Palette effectA = paintEffectPalette(Effect::a).palette;
    tools::Palette palette{};
    for (int i = 0; i < 15; ++i) {
        setEntry(palette, 0xF0 + i, entry(effectA, 1 + i));
    }
    setEntry(palette, transparent, {48, 48, 56});
    return {p.image.width, p.image.height, p.image.pixels, palette};
}

}  // namespace art
