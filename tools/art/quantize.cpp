// Median cut and k-means over the painted pixels; deterministic for the same input.
#include "tools/art/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace art {
namespace {

using Colour = std::array<float, 3>;

struct Box {
    std::vector<Colour> colours;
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

float distance(const Colour& a, const Colour& b) {
    // Green weighs most, blue least, roughly as the eye does.
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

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

std::vector<Colour> medianCut(const std::vector<Colour>& colours, size_t count) {
    std::vector<Box> boxes{Box{colours}};
    while (boxes.size() < count) {
        int axis = 0;
        size_t widest = 0;
        float widestSpread = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int a = 0;
            const float s = boxes[i].colours.size() > 1 ? boxes[i].spread(&a) : -1;
            if (s > widestSpread) {
                widestSpread = s;
                widest = i;
                axis = a;
            }
        }
        if (widestSpread <= 0) {
            break;
        }
        std::vector<Colour>& all = boxes[widest].colours;
        std::sort(all.begin(), all.end(),
                  [axis](const Colour& x, const Colour& y) { return x[axis] < y[axis]; });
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
    return (static_cast<float>(matrix[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
}

}  // namespace

tools::IndexedImage quantize(const std::vector<Rgb>& pixels, int width, int height) {
    std::vector<Colour> colours;
    colours.reserve(pixels.size());
    for (const Rgb& p : pixels) {
        colours.push_back({std::clamp(p.r, 0.0f, 255.0f), std::clamp(p.g, 0.0f, 255.0f),
                           std::clamp(p.b, 0.0f, 255.0f)});
    }
    std::vector<Colour> palette = medianCut(colours, 256);
    refine(palette, colours, 4);
    // The VGA shows 6 bits per component: map against the colours it will really show, and
    // store them so that the upload's shift by 2 gives those levels back exactly.
    for (Colour& colour : palette) {
        for (float& c : colour) {
            const int level = static_cast<int>(std::lround(std::clamp(c, 0.0f, 255.0f) * 63 / 255));
            c = static_cast<float>(level << 2 | level >> 4);
        }
    }

    tools::IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(pixels.size());
    constexpr float ditherAmplitude = 7.0f;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Colour c = colours[static_cast<size_t>(y) * width + x];
            const float d = bayer(x, y) * ditherAmplitude;
            for (int a = 0; a < 3; ++a) {
                c[a] += d;
            }
            image.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(nearest(palette, c));
        }
    }
    for (size_t i = 0; i < palette.size(); ++i) {
        setEntry(image.palette, static_cast<int>(i), {palette[i][0], palette[i][1], palette[i][2]});
    }
    return image;
}

}  // namespace art
