// The packer: filters, an optimal LZ parse priced from the adaptive model, and the range coder
// (packed_format.h describes the stream).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/packer/filters.h"
#include "tools/packer/packed_format.h"

namespace packer {

struct PackOptions {
    std::vector<Filter> filters;
    // Without parameters the packer tries several and keeps the smallest stream.
    std::optional<ModelParameters> parameters;
    int searchDepth = 1024;  // hash chain candidates per position
};

struct PackResult {
    std::vector<uint8_t> stream;
    ModelParameters parameters;
};

// Packs image; the stream always depacks to it (the packer checks). Throws std::invalid_argument
// for a filter outside the image or parameters out of range.
PackResult pack(const std::vector<uint8_t>& image, const PackOptions& options = {});

// Codes data (the filtered image) and appends the filter table, without the check.
std::vector<uint8_t> encodeStream(const std::vector<uint8_t>& data,
                                  const std::vector<uint8_t>& table,
                                  const ModelParameters& parameters, int searchDepth);

}  // namespace packer
