// Palette ramps written as a few key colours, interpolated linearly between the keys.
//
// Source text, one item per line ("#" starts a comment):
//   ramp NAME          starts the next ramp
//   INDEX RRGGBB       pins colour INDEX (0..length-1, rising) of the current ramp
// Every ramp pins its first and its last colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The ramps in order, `length` colours of (red, green, blue) each. Throws a ToolError naming
// the path and the line when the text is not `count` well-formed ramps.
std::vector<uint8_t> compilePaletteRamps(const std::string& text, const std::string& path,
                                         int count, int length);

}  // namespace tools
