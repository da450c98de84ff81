// Median cut and k-means, libimagequant, and the mappings with and without dither.
#include "tools/art/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <libimagequant.h>
#include "tools/common/command.h"

namespace art {
namespace {

using Colour = std::array<float, 3>;

// One group of colours during the median cut; medianCut halves boxes until there are enough of
// them, and each box then yields one palette entry.
struct Box {
    std::vector<Colour> colours;
    // Writes the component with the widest range to `axis` and returns that range times the root
    // of the count. 100 colours spanning 20 score 200 and beat 4 colours spanning 80, which score
    // 160. On a tie the earlier component wins.
    float spread(int* axis) const {
        float best = -1;
        for (int a = 0; a < 3; ++a) {
            float lo = 1e9f, hi = -1e9f;
            for (const Colour& c : colours) {
                lo = std::min(lo, c[a]);
                hi = std::max(hi, c[a]);
            }
            // Weighted by the population, so large smooth areas get their share of colours.
            const float s = (hi - lo) * std::sqrt(static_cast<float>(colours.size()));
            if (s > best) {
                best = s;
                *axis = a;
            }
        }
        return best;
    }
};

// Needs at least one colour, as it divides by the count. medianCut keeps to this by splitting only
// boxes of two or more, and quantizeColours never hands it an empty set.
Colour mean(const std::vector<Colour>& colours) {
    Colour sum{0, 0, 0};
    for (const Colour& c : colours) {
        for (int a = 0; a < 3; ++a) {
            sum[a] += c[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        sum[a] /= static_cast<float>(colours.size());
    }
    return sum;
}

// A squared, weighted distance without the root, so it is good for comparing only: a difference of
// 10 gives 400 in green alone, 300 in red and 200 in blue.
float distance(const Colour& a, const Colour& b) {
    // Green weighs most, blue least, roughly as the eye does.
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The palette must hold at least one entry. On equal distances the lowest index wins, so a later
// duplicate of a colour is never chosen.
int nearest(const std::vector<Colour>& palette, const Colour& c) {
    int best = 0;
    float bestDistance = distance(palette[0], c);
    for (size_t i = 1; i < palette.size(); ++i) {
        const float d = distance(palette[i], c);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Starts with one box of all colours and keeps halving the one with the largest spread. May return
// fewer than `count` entries, when no box has differing colours left, and may repeat a colour,
// since the cut falls at the middle of the sorted list and not between two colours: A A A B
// becomes A A and A B.
std::vector<Colour> medianCut(const std::vector<Colour>& colours, size_t count) {
    std::vector<Box> boxes{Box{colours}};
    while (boxes.size() < count) {
        int axis = 0;
        size_t widest = 0;
        float widestSpread = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int a = 0;
            // A box with one colour scores -1, which never beats the starting -1, so it is never
            // picked for splitting.
            const float s = boxes[i].colours.size() > 1 ? boxes[i].spread(&a) : -1;
            if (s > widestSpread) {
                widestSpread = s;
                widest = i;
                axis = a;
            }
        }
        // Zero or less means that each box holds a single colour value; further cuts would only
        // add duplicates.
        if (widestSpread <= 0) {
            break;
        }
        // This reference points into `boxes`, so it must not be used after the push_back below,
        // which may move the boxes.
        std::vector<Colour>& all = boxes[widest].colours;
        std::sort(all.begin(), all.end(),
                  [axis](const Colour& x, const Colour& y) { return x[axis] < y[axis]; });
        // The upper half takes the odd colour: 5 colours split into 2 below and 3 above. With at
        // least two colours neither half is empty.
        Box upper{std::vector<Colour>(all.begin() + static_cast<long>(all.size() / 2), all.end())};
        all.resize(all.size() / 2);
        boxes.push_back(std::move(upper));
    }
    std::vector<Colour> palette;
    for (const Box& box : boxes) {
        palette.push_back(mean(box.colours));
    }
    return palette;
}

// K-means: each round gives every colour to its nearest entry, then moves the entries to the mean
// of what they received. The entries move only after all colours are assigned, so one round
// measures against one unchanged palette.
void refine(std::vector<Colour>& palette, const std::vector<Colour>& colours, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<Colour> sums(palette.size(), Colour{0, 0, 0});
        std::vector<int> counts(palette.size(), 0);
        for (const Colour& c : colours) {
            const int i = nearest(palette, c);
            for (int a = 0; a < 3; ++a) {
                sums[i][a] += c[a];
            }
            ++counts[i];
        }
        for (size_t i = 0; i < palette.size(); ++i) {
            // An entry that attracted no colour stays where it is, which also avoids a division by
            // zero.
            if (counts[i] > 0) {
                for (int a = 0; a < 3; ++a) {
                    palette[i][a] = sums[i][a] / static_cast<float>(counts[i]);
                }
            }
        }
    }
}

// 4x4 Bayer thresholds, -0.5..0.5.
float bayer(int x, int y) {
    static const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Masking with 3 repeats the matrix every 4 pixels. The half step centres the values around
    // zero, from -0.46875 for 0 to 0.46875 for 15, so the dither does not shift the mean
    // brightness.
    return (static_cast<float>(matrix[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
}

// A colour set from the pixels that need one.
std::vector<Colour> opaqueColours(const std::vector<Rgb>& pixels, const std::vector<bool>& opaque) {
    std::vector<Colour> colours;
    colours.reserve(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The empty test must come first: an empty `opaque` means every pixel counts, and there is
        // nothing to index.
        if (opaque.empty() || opaque[i]) {
            const Rgb& p = pixels[i];
            // Painted light is added up and can pass 255, so it is clamped here as it is again
            // when mapping.
            colours.push_back({std::clamp(p.r, 0.0f, 255.0f), std::clamp(p.g, 0.0f, 255.0f),
                               std::clamp(p.b, 0.0f, 255.0f)});
        }
    }
    return colours;
}

Colour toColour(Rgb c) {
    return {c.r, c.g, c.b};
}

// The VGA shows 6 bits per component: map against the colours it will really show, and store
// them so that the upload's shift by 2 gives those levels back exactly.
void snapToDac(std::vector<Colour>& palette) {
    for (Colour& colour : palette) {
        for (float& c : colour) {
            // For example 200 gives level 49, stored as 196 | 3 = 199, and 199 >> 2 is 49 again;
            // 255 gives level 63 and stays 255.
            const int level = static_cast<int>(std::lround(std::clamp(c, 0.0f, 255.0f) * 63 / 255));
            c = static_cast<float>(level << 2 | level >> 4);
        }
    }
}

// libimagequant's palette for the opaque pixels; with `remap`, its own mapping (error diffusion
// when `diffuse`) into `indices`.
std::vector<Colour> libimagequantPalette(const std::vector<Rgb>& pixels,
                                         const std::vector<bool>& opaque, int width, int height,
                                         int colours, bool remap, bool diffuse,
                                         std::vector<int>& indices) {
    std::vector<uint8_t> rgba(pixels.size() * 4);
    bool anyClear = false;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const bool solid = opaque.empty() || opaque[i];
        anyClear = anyClear || !solid;
        const Rgb& p = pixels[i];
        rgba[4 * i] = solid ? static_cast<uint8_t>(std::lround(std::clamp(p.r, 0.0f, 255.0f))) : 0;
        rgba[4 * i + 1] =
            solid ? static_cast<uint8_t>(std::lround(std::clamp(p.g, 0.0f, 255.0f))) : 0;
        rgba[4 * i + 2] =
            solid ? static_cast<uint8_t>(std::lround(std::clamp(p.b, 0.0f, 255.0f))) : 0;
        rgba[4 * i + 3] = solid ? 255 : 0;
    }
    // Frees the library's objects on every way out, the throws below included. It is declared
    // after `rgba`, so it is destroyed first; the image refers to that buffer without copying it.
    struct Attributes {
        liq_attr* attr = liq_attr_create();
        liq_image* image = nullptr;
        liq_result* result = nullptr;
        ~Attributes() {
            if (result != nullptr) {
                liq_result_destroy(result);
            }
            if (image != nullptr) {
                liq_image_destroy(image);
            }
            liq_attr_destroy(attr);
        }
    } liq;
    // One more entry for the clear pixels, which libimagequant keeps apart by their alpha.
    const int entries = std::min(256, colours + (anyClear ? 1 : 0));
    // The library accepts no limit below 2, so a request for one colour asks for two and the
    // surplus is dropped below. Posterization of 2 makes it disregard the two low bits that the
    // DAC cannot show.
    if (liq.attr == nullptr || liq_set_max_colors(liq.attr, std::max(2, entries)) != LIQ_OK ||
        liq_set_min_posterization(liq.attr, 2) != LIQ_OK) {
        throw tools::ToolError("libimagequant: cannot set up");
    }
    liq.image = liq_image_create_rgba(liq.attr, rgba.data(), width, height, 0);
    if (liq.image == nullptr || liq_image_quantize(liq.image, liq.attr, &liq.result) != LIQ_OK) {
        throw tools::ToolError("libimagequant: cannot quantise the picture");
    }
    liq_set_dithering_level(liq.result, diffuse ? 1.0f : 0.0f);
    std::vector<uint8_t> mapped(pixels.size());
    // Runs even when the caller does not want the mapping, and before the palette is fetched,
    // because remapping can still adjust the palette.
    if (liq_write_remapped_image(liq.result, liq.image, mapped.data(), mapped.size()) != LIQ_OK) {
        throw tools::ToolError("libimagequant: cannot map the picture");
    }
    const liq_palette* found = liq_get_palette(liq.result);
    // Our palette holds the opaque entries in libimagequant's order.
    std::vector<Colour> palette;
    // Translates library indices to ours. If the library returns clear, A, B, this becomes -1, 0,
    // 1.
    std::vector<int> ours(found->count, -1);
    for (unsigned i = 0; i < found->count; ++i) {
        if (found->entries[i].a >= 128 && static_cast<int>(palette.size()) < colours) {
            ours[i] = static_cast<int>(palette.size());
            palette.push_back({static_cast<float>(found->entries[i].r),
                               static_cast<float>(found->entries[i].g),
                               static_cast<float>(found->entries[i].b)});
        }
    }
    if (palette.empty()) {
        palette.push_back({0, 0, 0});
    }
    if (remap) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            const bool solid = opaque.empty() || opaque[i];
            // A solid pixel whose entry was left out of our palette falls back to entry 0, so -1
            // is kept for clear pixels.
            indices[i] = solid ? std::max(0, ours[mapped[i]]) : -1;
        }
    }
    return palette;
}

// Maps every opaque pixel onto the palette, with the chosen dither.
void mapPixels(const std::vector<Rgb>& pixels, const std::vector<bool>& opaque, int width,
               int height, const std::vector<Colour>& palette, Dither dither,
               std::vector<int>& indices) {
    // Offsets reach about 3.3 either way, less than one DAC step of roughly 4.
    constexpr float ditherAmplitude = 7.0f;
    std::vector<Colour> error;  // diffusion: what the pixels still owe, this row and the next
    if (dither == Dither::diffusion) {
        error.assign(pixels.size(), Colour{0, 0, 0});
    }
    // Rows run downwards and pixels left to right, because diffusion hands error only to pixels
    // not yet visited.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (!opaque.empty() && !opaque[at]) {
                indices[at] = -1;
                continue;
            }
            const Rgb& p = pixels[at];
            Colour c{std::clamp(p.r, 0.0f, 255.0f), std::clamp(p.g, 0.0f, 255.0f),
                     std::clamp(p.b, 0.0f, 255.0f)};
            if (dither == Dither::ordered) {
                const float d = bayer(x, y) * ditherAmplitude;
                for (int a = 0; a < 3; ++a) {
                    // The same offset goes to all three components, so the dither changes
                    // brightness rather than hue.
                    c[a] += d;
                }
            } else if (dither == Dither::diffusion) {
                for (int a = 0; a < 3; ++a) {
                    // Limits the carried error where the palette cannot reach a colour; otherwise
                    // it would pile up and smear across the picture.
                    c[a] = std::clamp(c[a] + error[at][a], -32.0f, 287.0f);
                }
            }
            const int index = nearest(palette, c);
            indices[at] = index;
            if (dither != Dither::diffusion) {
                continue;
            }
            // Floyd and Steinberg's weights: 7 right, 3 below left, 5 below, 1 below right.
            const auto spread = [&](int dx, int dy, float weight) {
                const int nx = x + dx, ny = y + dy;
                // Error that would leave the picture is dropped. Rows above need no test, as `dy`
                // is never negative.
                if (nx < 0 || nx >= width || ny >= height) {
                    return;
                }
                const size_t next = static_cast<size_t>(ny) * width + nx;
                for (int a = 0; a < 3; ++a) {
                    // `c` already includes the error received, so what is still owed travels on. A
                    // share given to a clear pixel is never read.
                    error[next][a] += (c[a] - palette[index][a]) * weight;
                }
            };
            spread(1, 0, 7.0f / 16);
            spread(-1, 1, 3.0f / 16);
            spread(0, 1, 5.0f / 16);
            spread(1, 1, 1.0f / 16);
        }
    }
}

}  // namespace

std::optional<Dither> ditherByName(const std::string& name) {
    if (name == "none") {
        return Dither::none;
    }
    if (name == "ordered") {
        return Dither::ordered;
    }
    if (name == "diffusion") {
        return Dither::diffusion;
    }
    return std::nullopt;
}

std::optional<Quantiser> quantiserByName(const std::string& name) {
    if (name == "own") {
        return Quantiser::own;
    }
    if (name == "libimagequant") {
        return Quantiser::libimagequant;
    }
    return std::nullopt;
}

// Goes through snapToDac as a palette of one, so single colours round exactly like chosen
// palettes: 100 becomes level 25, stored as 101.
Rgb dacColour(Rgb colour) {
    std::vector<Colour> one{toColour(colour)};
    snapToDac(one);
    return {one[0][0], one[0][1], one[0][2]};
}

// A fixed palette takes precedence over the quantiser setting. Otherwise the colours are chosen,
// snapped to the DAC and, unless libimagequant has already mapped the pixels, mapped here.
Quantized quantizeColours(const std::vector<Rgb>& pixels, const std::vector<bool>& opaque,
                          int width, int height, const QuantizeRequest& request) {
    Quantized out;
    // Sized up front, since both mapping routes write by position.
    out.indices.assign(pixels.size(), -1);
    std::vector<Colour> palette;
    bool mapped = false;
    if (!request.fixed.empty()) {
        // Given colours are matched as they are stored (a swatch's colours, as painted).
        for (const Rgb& c : request.fixed) {
            palette.push_back(toColour(c));
        }
    } else if (request.quantiser == Quantiser::libimagequant) {
        // libimagequant maps with its own error diffusion, or plainly; the ordered dither is ours.
        const bool remap = request.dither != Dither::ordered;
        palette = libimagequantPalette(pixels, opaque, width, height, request.colours, remap,
                                       request.dither == Dither::diffusion, out.indices);
        mapped = remap;
    } else {
        const std::vector<Colour> colours = opaqueColours(pixels, opaque);
        // Without any opaque pixel there is nothing to average, so one black entry keeps the
        // palette non-empty.
        if (colours.empty()) {
            palette.push_back({0, 0, 0});
        } else {
            palette = medianCut(colours, static_cast<size_t>(request.colours));
            refine(palette, colours, 4);
        }
    }
    if (request.fixed.empty()) {
        // Must come before mapPixels, which measures against these values. Indices that
        // libimagequant has already written stay valid, because snapping changes neither the order
        // nor the number of entries.
        snapToDac(palette);
    }
    if (!mapped) {
        mapPixels(pixels, opaque, width, height, palette, request.dither, out.indices);
    }
    for (const Colour& c : palette) {
        out.palette.push_back({c[0], c[1], c[2]});
    }
    return out;
}

// Passes an empty `opaque`, so no pixel comes out as -1 and the indices stay within 0..255 for the
// image.
tools::IndexedImage quantize(const std::vector<Rgb>& pixels, int width, int height, Dither dither) {
    QuantizeRequest request;
    request.dither = dither;
    const Quantized quantized = quantizeColours(pixels, {}, width, height, request);
    tools::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(quantized.indices.begin(), quantized.indices.end());
    for (size_t i = 0; i < quantized.palette.size(); ++i) {
        setEntry(image.palette, static_cast<int>(i), quantized.palette[i]);
    }
    return image;
}

}  // namespace art
