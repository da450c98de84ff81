// What introtool's commands share: the show's data space with everything the start-up computes,
// and palettes as the DAC shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/png_image.h"

namespace introtool {

// The show's data space, with every table, texture and map the start-up builds; the show code
// reaches it while this object lives.
class BuiltTables {
  public:
    BuiltTables();
    ~BuiltTables();
    BuiltTables(const BuiltTables&) = delete;
    BuiltTables& operator=(const BuiltTables&) = delete;

  private:
    std::vector<uint8_t> space_;
};

// A palette as the DAC shows it unfaded: 6-bit components widened back to 8 bits, `count`
// entries from `firstIndex`.
tools::Palette dacPalette(const uint8_t* colours, int firstIndex, int count);

}  // namespace introtool
