// The tools' data space and DAC palettes.
#include "tools/introtool/show_data.h"

#include <cmath>
#include <cstdlib>

#include "core/data_space.h"
#include "intro/all_tables.h"
#include "intro/screen.h"
#include "tools/common/command.h"

namespace introtool {

// Gives the tools a data space filled with the show's tables, turns show colours into 8-bit
// palettes and reads frame numbers from the command line. A BuiltTables object sets the global
// flatDataSpace to its own buffer before the tables are built there, and its end sets the pointer
// to null, so the lifetimes of two such objects must not overlap. parseFrameNumber needs no data
// space and can run before one exists.
BuiltTables::BuiltTables() : space_(region::requiredSize) {
    flatDataSpace = space_.data();
    buildAllTables();
}

BuiltTables::~BuiltTables() {
    flatDataSpace = nullptr;
}

// Entries outside the given range stay zero. firstIndex + count must not pass the palette's end.
tools::Palette dacPalette(const uint8_t* colours, int firstIndex, int count) {
    tools::Palette palette{};
    for (int i = 0; i < count * 3; ++i) {
        const uint8_t dac = fadeComponent(colours[i], 0);
        // Widens 6 bits to 8 by repeating the top two bits at the bottom, so the full range is
        // reached: 63 becomes 255, 32 becomes 130 and 0 stays 0.
        palette[firstIndex * 3 + i] = static_cast<uint8_t>((dac << 2) | (dac >> 4));
    }
    return palette;
}

}  // namespace introtool

namespace introtool {

const char* const frameNumberHelp =
    "FRAME is the 16.16 frame number in decimal (4915200 is frame 75), or a frame number\n"
    "with a point or a trailing f: 75f, 75.0, 75.5 (rounded to the nearest 1/65536).\n";

uint32_t parseFrameNumber(const std::string& text, const std::string& command) {
    const auto bad = [&]() {
        return tools::ToolError(command + ": FRAME is a 16.16 frame number (4915200) or a frame " +
                                "number (75f, 75.5), not '" + text + "'");
    };
    // Sixteen characters at most also keep stoull below from overflowing its 64 bits.
    if (text.empty() || text.size() > 16) {
        throw bad();
    }
    const bool whole = text.back() == 'f';
    const std::string digits = whole ? text.substr(0, text.size() - 1) : text;
    const size_t point = digits.find('.');
    if (digits.empty() || digits.find_first_not_of("0123456789.") != std::string::npos ||
        (point != std::string::npos && digits.find('.', point + 1) != std::string::npos) ||
        digits == ".") {
        throw bad();
    }
    // Without a point or an f the number is already 16.16: 75 means 75/65536 of a frame, while 75f
    // gives 4915200.
    if (!whole && point == std::string::npos) {
        const unsigned long long value = std::stoull(digits);
        if (digits.size() > 10 || value > 0xFFFFFFFFull) {
            throw bad();
        }
        return static_cast<uint32_t>(value);
    }
    // Frames: 16 bits of whole frames and a fraction of at most a few digits.
    const double frames = std::strtod(digits.c_str(), nullptr);
    if (!(frames < 65536.0)) {
        throw bad();
    }
    // 75.5 becomes 4947968. Rounding can still go past 32 bits, as 65535.999999 rounds up to
    // 4294967296, so the result is tested again before the cast.
    const double fixed = std::nearbyint(frames * 65536.0);
    if (fixed > 4294967295.0) {
        throw bad();
    }
    return static_cast<uint32_t>(fixed);
}

}  // namespace introtool
