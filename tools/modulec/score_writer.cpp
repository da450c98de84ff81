// The score as text: the header, the instrument lines, one block per pattern, the order list.
#include <cstdio>

#include "music/module_format.h"
#include "tools/modulec/modulec.h"

namespace modulec {
namespace {

namespace mf = module_format;

// The reverse of parseCell: it always writes four columns, since the parser refuses any other
// number in a cell that is not blank.
std::string cellText(const Cell& cell) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    std::string text;
    if (!cell.hasNote) {
        text = "---";
    } else if (cell.note == mf::noteOff) {
        text = "===";
    } else if (cell.note == mf::noteRepeat) {
        text = "+++";
    } else {
        // 0x41 gives names[1] and 4, hence "C#4". The remainder keeps a low nibble of 12..15
        // inside the table.
        text = std::string(names[(cell.note & 15) % 12]) + std::to_string(cell.note >> 4);
    }
    text += " ";
    // Instrument 0 means none, as the parser numbers them from 1.
    text += cell.instrument != 0
                ? (cell.instrument < 10 ? "0" : "") + std::to_string(cell.instrument)
                : "..";
    text += " ";
    text += cell.hasVolume ? (cell.volume < 10 ? "0" : "") + std::to_string(cell.volume) : "..";
    text += " ";
    if (cell.hasEffect) {
        char rest[8];
        // Effect 10 with parameter 0x47 prints as "J47", the letter counted from 1 as in
        // parseCell.
        std::snprintf(rest, sizeof rest, "%c%02X", 'A' + cell.effect - 1, cell.param);
        text += rest;
    } else {
        text += "...";
    }
    return text;
}

}  // namespace

// The order of the sections is what the parser needs: channels before patterns, instruments before
// the cells that use them, patterns before the order list. The first line begins with '#', so it
// reads back as a comment.
std::string formatScore(const Score& score) {
    std::string out = "# Imported from " + score.path + "\n";
    out += "title " + score.title + "\n";
    out += "tempo " + std::to_string(score.tempo) + "\n";
    out += "speed " + std::to_string(score.speed) + "\n";
    out += "global-volume " + std::to_string(score.globalVolume) + "\n";
    out += "channels " + std::to_string(score.channels) + "\n";
    out += "pan";
    for (int pan : score.pans) {
        out += " " + std::to_string(pan);
    }
    out += "\n";
    if (score.fixedPanning) {
        out += "fixed-panning yes\n";
    }
    out += "\n";
    for (const Instrument& instrument : score.instruments) {
        out += "instrument " + std::to_string(instrument.number) + " " + instrument.name +
               " kind=" + instrument.kind;
        for (const auto& [key, value] : instrument.parameters) {
            out += " " + key + "=" + value;
        }
        out += "\n";
    }
    for (const Pattern& pattern : score.patterns) {
        out += "\npattern " + pattern.name + "\n";
        for (size_t row = 0; row < pattern.rows.size(); ++row) {
            // Rows end at their last cell that does something; empty rows are not written.
            size_t used = 0;
            // used ends as one past the last cell that holds something. With content only in the
            // third channel it is 3, and the two empty cells before it are written out to keep its
            // position.
            for (size_t c = 0; c < pattern.rows[row].size(); ++c) {
                if (!pattern.rows[row][c].empty()) {
                    used = c + 1;
                }
            }
            if (used == 0) {
                continue;
            }
            // The row number is written because skipped rows leave gaps that the parser fills with
            // empty rows.
            out += (row < 10 ? "0" : "") + std::to_string(row);
            for (size_t c = 0; c < used; ++c) {
                out += " | " + cellText(pattern.rows[row][c]);
            }
            out += "\n";
        }
        out += "end\n";
    }
    out += "\norder";
    for (const std::string& name : score.order) {
        out += " " + name;
    }
    out += "\n";
    return out;
}

}  // namespace modulec
