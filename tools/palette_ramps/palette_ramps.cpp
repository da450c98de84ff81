// Palette ramps: key colours, interpolated with rounding to the nearest 8-bit value.
#include "tools/palette_ramps/palette_ramps.h"

#include <array>
#include <sstream>

#include "tools/common/files.h"

namespace tools {

namespace {

// Turns palette text into RGB bytes in two passes: the text is first read into ramps of key
// colours, then each ramp is expanded by interpolation. Reading enforces that key indices rise
// within a ramp, and the expansion relies on it to divide by the distance between keys. Errors
// leave through failAt, which does not return.
struct Key {
    int index;
    std::array<int, 3> colour;
};

struct Ramp {
    std::string name;
    // Where the ramp was declared, kept because its end keys can only be checked once the whole
    // text is read.
    int line;
    std::vector<Key> keys;
};

bool parseColour(const std::string& word, std::array<int, 3>& colour) {
    // Checking the digits first matters because std::stoi would accept a sign or throw on other
    // text. "FF8000" gives 255, 128, 0.
    if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        colour[c] = std::stoi(word.substr(c * 2, 2), nullptr, 16);
    }
    return true;
}

bool parseIndex(const std::string& word, int& index) {
    // Three digits at most keep std::stoi from overflowing, and without a sign the index cannot be
    // negative.
    if (word.empty() || word.size() > 3 ||
        word.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    index = std::stoi(word);
    return true;
}

void appendRamp(const Ramp& ramp, const std::string& path, int length, std::vector<uint8_t>& out) {
    // With both ends pinned, the segments cover the ramp without gaps and it yields exactly length
    // colours. One key is enough when length is 1.
    if (ramp.keys.empty() || ramp.keys.front().index != 0 || ramp.keys.back().index != length - 1) {
        failAt(path, ramp.line,
               "ramp " + ramp.name + " must pin colours 0 and " + std::to_string(length - 1));
    }
    for (size_t k = 0; k + 1 < ramp.keys.size(); ++k) {
        const Key& from = ramp.keys[k];
        const Key& to = ramp.keys[k + 1];
        const int span = to.index - from.index;
        // The end key is left to the next segment, which starts with it; the last key is added
        // after the loop.
        for (int i = from.index; i < to.index; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Adding span / 2 rounds to nearest, halves upwards: from 0 at index 0 to 10 at
                // index 4, index 1 gives (0 + 10 + 2) / 4 = 3. The weights add up to span, so the
                // value stays between the two keys.
                const int value =
                    (from.colour[c] * (to.index - i) + to.colour[c] * (i - from.index) + span / 2) /
                    span;
                out.push_back(static_cast<uint8_t>(value));
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        out.push_back(static_cast<uint8_t>(ramp.keys.back().colour[c]));
    }
}

}  // namespace

std::vector<uint8_t> compilePaletteRamps(const std::string& text, const std::string& path,
                                         int count, int length) {
    std::vector<Ramp> ramps;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Without a "#", find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string first;
        std::string second;
        std::string extra;
        // Blank and comment lines are skipped after being counted, so reported line numbers match
        // the text.
        if (!(words >> first)) {
            continue;
        }
        words >> second;
        if (second.empty() || (words >> extra)) {
            failAt(path, number, "expected \"ramp NAME\" or \"INDEX RRGGBB\"");
        }
        if (first == "ramp") {
            ramps.push_back({second, number, {}});
            continue;
        }
        Key key{};
        if (!parseIndex(first, key.index) || key.index >= length) {
            failAt(path, number, "colour index must be 0.." + std::to_string(length - 1));
        }
        if (!parseColour(second, key.colour)) {
            failAt(path, number, "colour must be six hexadecimal digits RRGGBB");
        }
        if (ramps.empty()) {
            failAt(path, number, "colour before the first ramp");
        }
        // Equal indices are refused too, as they would make span zero in appendRamp.
        if (!ramps.back().keys.empty() && key.index <= ramps.back().keys.back().index) {
            failAt(path, number, "colour indices must rise within a ramp");
        }
        ramps.back().keys.push_back(key);
    }
    std::vector<uint8_t> out;
    for (const Ramp& ramp : ramps) {
        appendRamp(ramp, path, length, out);
    }
    // Checked after the expansion, so a faulty ramp is reported with its own line before a wrong
    // count, which has no line and passes 0.
    if (static_cast<int>(ramps.size()) != count) {
        failAt(
            path, 0,
            "expected " + std::to_string(count) + " ramps, found " + std::to_string(ramps.size()));
    }
    return out;
}

}  // namespace tools
