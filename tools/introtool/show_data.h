// What introtool's commands share: the show's data space with everything the start-up computes,
// and palettes as the DAC shows them.
#pragma once

#include <cstdint>
#include <string>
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

// A frame number as render-frame and scene-dump take it: plain digits are the 16.16 value
// (4915200 is frame 75); a point or a trailing f makes it a frame number (75f, 75.0, 75.5).
// Throws a ToolError naming `command` for anything else.
uint32_t parseFrameNumber(const std::string& text, const std::string& command);

// The usage text of FRAME for --help.
extern const char* const frameNumberHelp;

}  // namespace introtool
