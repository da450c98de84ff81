// Turns a painted true-colour picture into 256 palette colours: median cut, refined by a few
// rounds of k-means, then mapped with a light ordered dither so gradients do not band.
#pragma once

#include <vector>

#include "tools/art/colour.h"
#include "tools/common/png_image.h"

namespace art {

tools::IndexedImage quantize(const std::vector<Rgb>& pixels, int width, int height);

}  // namespace art
