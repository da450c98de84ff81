// Turns a true-colour picture into palette colours: the colours are chosen by our own median cut
// refined by a few rounds of k-means, or by libimagequant, or given (a fixed palette), and the
// pixels are mapped onto them without dither, with a light ordered dither (gradients do not
// band, flat areas stay flat) or with error diffusion. Colours come out as the VGA shows them:
// 6 bits per component, stored so that the upload's shift by 2 gives the levels back exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/art/colour.h"
#include "tools/common/png_image.h"

namespace art {

enum class Dither { none, ordered, diffusion };
enum class Quantiser { own, libimagequant };

// "none", "ordered", "diffusion" / "own", "libimagequant"; nothing for another word.
std::optional<Dither> ditherByName(const std::string& name);
std::optional<Quantiser> quantiserByName(const std::string& name);

struct QuantizeRequest {
    int colours = 256;       // entries to choose, 1..256 (ignored with a fixed palette)
    std::vector<Rgb> fixed;  // not empty: map onto exactly these colours, choose none
    Dither dither = Dither::ordered;
    Quantiser quantiser = Quantiser::own;
};

struct Quantized {
    std::vector<int> indices;  // one per pixel: an index into palette, or -1 for a clear pixel
    std::vector<Rgb> palette;  // at most the requested count; chosen entries are 6-bit exact
};

// `opaque` (empty: every pixel) marks the pixels that need a colour; the others come out -1
// and neither take part in choosing the colours nor receive diffused error. Deterministic for
// the same input with our own quantiser.
Quantized quantizeColours(const std::vector<Rgb>& pixels, const std::vector<bool>& opaque,
                          int width, int height, const QuantizeRequest& request);

// The painters' form: 256 colours of our own, mapped with the given dither, as an indexed image.
tools::IndexedImage quantize(const std::vector<Rgb>& pixels, int width, int height, Dither dither);

// A colour as the DAC shows it, widened back to 8 bits (level << 2 | level >> 4).
Rgb dacColour(Rgb colour);

}  // namespace art
