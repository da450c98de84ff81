// The score text: header lines, instrument lines, pattern blocks and the order list.
//
//   title Tirmak Media
//   tempo 125 / speed 6 / global-volume 64 / channels 8 / pan 3 12 12 3 ... / fixed-panning no
//   instrument 3 kick kind=kick length=3000 from=160 to=45 volume=64
//   pattern verse
//   00 | C-4 01 64 J47 | --- .. .. ... | ...   # a comment
//   end
//   order intro verse verse skip chorus
//
// A cell is note, instrument, volume and effect: "C#4" / "---" none / "===" note-off / "+++"
// the channel's last note; instrument 1..99 or ".."; volume 0..64 or ".."; effect letter A..V and
// two hex digits, or "...". An empty cell (only spaces) does nothing. Rows not listed are empty.
#include <cctype>
#include <set>
#include <sstream>

#include "music/module_format.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace modulec {
namespace {

// Any run of whitespace separates words, so no word is ever empty, and blank text gives an empty
// list, which parseCell takes as a cell that does nothing.
std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// A comment runs from a '#' at the start of the line or after a space to the line's end; the '#'
// of a sharp note (C#4) follows its letter.
std::string withoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // In "C#4" the '#' follows a letter and stays, while in "00 | C-4 01 64 J47 # loud" it
        // follows a space and cuts the line there. The rule holds for every line, titles included.
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

// The set includes '\r', so a line from a file with CRLF endings loses what getline leaves at its
// end. Spaces inside the text stay.
std::string trim(const std::string& text) {
    const char* const spaces = " \t\r\v\f";
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(spaces);
    return text.substr(first, last - first + 1);
}

// Reads one score text in a single pass. parse() takes the lines in order and sends those inside a
// pattern to parseRow, which hands each cell to parseCell; outside a pattern the first word picks
// the branch. The checks share line_, which parse() moves on and fail() reports, so the first
// error ends the parse at the line being read. Names and instruments must be defined before they
// are used, because the lookup sets grow as lines are read. One object serves one text, since
// parse() does not reset line_.
class Parser {
  public:
    Parser(const std::string& path) : path_(path) {}

    // It never returns, so callers need no return after it and may treat whatever they checked as
    // true from there on.
    [[noreturn]] void fail(const std::string& what) const { tools::failAt(path_, line_, what); }

    // A decimal number within [low, high].
    int number(const std::string& word, int low, int high, const char* what) const {
        // The cap of six characters keeps std::stoi within an int, so it cannot overflow; the
        // digit test below also rules out signs and spaces. Leading zeros are fine: "08" reads as
        // 8.
        if (word.empty() || word.size() > 6) {
            fail(std::string("bad ") + what + " '" + word + "'");
        }
        for (char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                fail(std::string("bad ") + what + " '" + word + "'");
            }
        }
        const int value = std::stoi(word);
        if (value < low || value > high) {
            fail(std::string(what) + " " + word + " is outside " + std::to_string(low) + ".." +
                 std::to_string(high));
        }
        return value;
    }

    // Gives 0..15, or -1 for anything else, which parseCell tests before it combines two digits.
    // Both cases of A..F are accepted.
    int hexDigit(char c) const {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper >= 'A' && upper <= 'F') {
            return upper - 'A' + 10;
        }
        return -1;
    }

    // For "---" the cell is left untouched. Any other token marks it as having a note, which
    // parseCell relies on when it decides whether an instrument may stand there.
    void parseNote(const std::string& token, Cell& cell) const {
        if (token == "---") {
            return;
        }
        cell.hasNote = true;
        if (token == "===") {
            cell.note = module_format::noteOff;
            return;
        }
        if (token == "+++") {
            cell.note = module_format::noteRepeat;
            return;
        }
        // The position in this table is the semitone within the octave, so the order must stay;
        // cellText holds the same table for the way back.
        static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
        if (token.size() == 3 && token[2] >= '0' && token[2] <= '7') {
            for (int semitone = 0; semitone < 12; ++semitone) {
                if (token.compare(0, 2, names[semitone]) == 0) {
                    // The octave goes into the high nibble and the semitone into the low one:
                    // "C#4" gives 4 << 4 | 1 = 0x41. Octaves 0..7 keep the value below 0x80.
                    cell.note = static_cast<uint8_t>((token[2] - '0') << 4 | semitone);
                    return;
                }
            }
        }
        fail("bad note '" + token + "' (C-0, C#0 ... B-7, --- none, === off, +++ last note)");
    }

    Cell parseCell(const std::string& text, const std::set<int>& instruments) const {
        Cell cell;
        const std::vector<std::string> tokens = splitWords(text);
        if (tokens.empty()) {
            return cell;
        }
        // A cell has all four columns or none; a column with nothing to say still needs its dots
        // or dashes, because columns are told apart by position alone.
        if (tokens.size() != 4) {
            fail("a cell is note, instrument, volume and effect: '" + trim(text) + "'");
        }
        parseNote(tokens[0], cell);
        if (tokens[1] != "..") {
            // "+++" and "===" count as notes here, so only "---" forbids an instrument.
            if (!cell.hasNote) {
                fail("instrument " + tokens[1] + " without a note (use +++ for the last note)");
            }
            cell.instrument = static_cast<uint8_t>(
                number(tokens[1], 1, module_format::maxInstruments, "instrument"));
            // The set holds the instruments read so far, so an instrument line must stand above
            // the first pattern that uses it.
            if (!instruments.count(cell.instrument)) {
                fail("instrument " + tokens[1] + " is not defined");
            }
        }
        if (tokens[2] != "..") {
            // The flag tells volume 0, which silences, from "..", which gives no volume at all.
            cell.hasVolume = true;
            cell.volume = static_cast<uint8_t>(number(tokens[2], 0, 64, "volume"));
        }
        if (tokens[3] != "...") {
            const std::string& e = tokens[3];
            const char letter = e.empty() ? 0 : e[0];
            // The length is tested first, so e[1] and e[2] are read only when they exist. The
            // letter must be upper case; the hex digits may be either.
            if (e.size() != 3 || letter < 'A' || letter > 'V' || hexDigit(e[1]) < 0 ||
                hexDigit(e[2]) < 0) {
                fail("bad effect '" + e + "' (a letter A..V and two hex digits, or ...)");
            }
            cell.hasEffect = true;
            // Letters count from 1: "J47" gives effect 10 and parameter 4 << 4 | 7 = 0x47.
            cell.effect = static_cast<uint8_t>(letter - 'A' + 1);
            cell.param = static_cast<uint8_t>(hexDigit(e[1]) << 4 | hexDigit(e[2]));
        }
        return cell;
    }

    Score parse(const std::string& text) {
        Score score;
        score.path = path_;
        std::istringstream in(text);
        std::string raw;
        // Null outside a pattern, else the block being filled. It points into score.patterns,
        // which would move its elements on growth; that is harmless because a new pattern is added
        // only while none is open.
        Pattern* pattern = nullptr;
        int lastRow = -1;
        std::set<std::string> patternNames;
        std::set<int> instrumentNumbers;

        while (std::getline(in, raw)) {
            // Blank and comment lines are counted too, so that messages give the line as an editor
            // shows it.
            ++line_;
            const std::string content = trim(withoutComment(raw));
            if (content.empty()) {
                continue;
            }
            if (pattern != nullptr) {
                // Inside a block only "end" is special. A forgotten "end" usually shows at the
                // next keyword line, which parseRow rejects for having no '|'.
                if (content == "end") {
                    pattern = nullptr;
                    continue;
                }
                parseRow(content, *pattern, lastRow, score.channels, instrumentNumbers);
                continue;
            }
            const std::vector<std::string> words = splitWords(content);
            if (words.empty()) {
                continue;
            }
            const std::string& key = words[0];
            auto single = [&](int low, int high) {
                if (words.size() != 2) {
                    fail(key + " takes one value");
                }
                return number(words[1], low, high, key.c_str());
            };
            if (key == "title") {
                // content is trimmed and begins with the five letters of the key, so the rest is
                // the title with its inner spacing kept, which the split words would have lost.
                score.title = trim(content.substr(5));
                if (score.title.size() > module_format::titleLength) {
                    fail("the title has more than 24 characters");
                }
            } else if (key == "tempo") {
                score.tempo = single(32, 255);
            } else if (key == "speed") {
                score.speed = single(1, 255);
            } else if (key == "global-volume") {
                score.globalVolume = single(0, 64);
            } else if (key == "channels") {
                // Each pattern's rows are made score.channels wide when it opens; a later change
                // would leave them at the old width while parseRow checks against the new one.
                if (!score.patterns.empty()) {
                    fail("channels must come before the patterns");
                }
                score.channels = single(1, 32);
            } else if (key == "pan") {
                // A second pan line replaces the first. The count is compared with the channels
                // only after the last line, so pan may stand before or after channels.
                score.pans.clear();
                for (size_t i = 1; i < words.size(); ++i) {
                    score.pans.push_back(number(words[i], 0, 15, "pan"));
                }
            } else if (key == "fixed-panning") {
                if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
                    fail("fixed-panning is yes or no");
                }
                score.fixedPanning = words[1] == "yes";
            } else if (key == "instrument") {
                // The instrument is added before its number is compared with the new size, so the
                // third line must carry 3. This keeps number - 1 equal to the index and also
                // catches duplicates.
                score.instruments.push_back(parseInstrument(words));
                const int n = score.instruments.back().number;
                if (n != static_cast<int>(score.instruments.size())) {
                    fail("instrument " + std::to_string(n) + " out of sequence (expected " +
                         std::to_string(score.instruments.size()) + ")");
                }
                instrumentNumbers.insert(n);
            } else if (key == "pattern") {
                if (words.size() != 2) {
                    fail("pattern takes one name");
                }
                if (!patternNames.insert(words[1]).second) {
                    fail("pattern '" + words[1] + "' is defined twice");
                }
                // All rows are filled with empty cells at once, so rows the text does not list
                // need no further care. The line is kept for the message about a missing end.
                score.patterns.push_back(
                    Pattern{words[1], line_,
                            std::vector<std::vector<Cell>>(module_format::rowsPerPattern,
                                                           std::vector<Cell>(score.channels))});
                pattern = &score.patterns.back();
                lastRow = -1;
            } else if (key == "order") {
                // Several order lines join into one list; the first one's line is where errors
                // about the whole list are reported.
                if (score.orderLine == 0) {
                    score.orderLine = line_;
                }
                for (size_t i = 1; i < words.size(); ++i) {
                    if (words[i] != "skip" && !patternNames.count(words[i])) {
                        fail("order names pattern '" + words[i] + "', which is not defined above");
                    }
                    score.order.push_back(words[i]);
                }
            } else {
                fail("unknown line '" + key + "'");
            }
        }
        if (pattern != nullptr) {
            // Reading has reached the end of the text, so the message is moved back to the line
            // that opened the pattern.
            line_ = pattern->line;
            fail("pattern '" + pattern->name + "' has no end");
        }
        if (score.pans.empty()) {
            // Without a pan line each channel gets position 7 of 0..15, so score.pans always has
            // one entry per channel on return.
            score.pans.assign(score.channels, 7);
        } else if (static_cast<int>(score.pans.size()) != score.channels) {
            line_ = 0;
            fail("pan gives " + std::to_string(score.pans.size()) + " positions for " +
                 std::to_string(score.channels) + " channels");
        }
        // This stays 0 when the text has no order line.
        line_ = score.orderLine;
        if (score.order.empty()) {
            fail("no order list");
        }
        if (score.order.front() == "skip") {
            fail("the order list must begin with a pattern");
        }
        // With its end marker the list's count must fit the header's byte.
        if (score.order.size() + 1 > 255) {
            fail("the order list has more than 254 entries");
        }
        return score;
    }

  private:
    void parseRow(const std::string& content, Pattern& pattern, int& lastRow, int channels,
                  const std::set<int>& instruments) const {
        const size_t bar = content.find('|');
        if (bar == std::string::npos) {
            fail("a row is 'NN | cell | cell ...' (or 'end' closes the pattern)");
        }
        const int row = number(trim(content.substr(0, bar)), 0, 63, "row");
        // Rows must rise strictly, which also refuses a repeated row. lastRow starts at -1 for
        // each pattern, so row 0 can come first.
        if (row <= lastRow) {
            fail("row " + std::to_string(row) + " comes after row " + std::to_string(lastRow));
        }
        lastRow = row;
        std::vector<std::string> cells;
        std::string rest = content.substr(bar + 1);
        // Each bar ends a cell, and empty cells between bars are kept because they hold a
        // channel's place: "00 | | C-4 01 64 ..." puts the note on the second channel.
        for (size_t next; (next = rest.find('|')) != std::string::npos;) {
            cells.push_back(rest.substr(0, next));
            rest = rest.substr(next + 1);
        }
        // Text after the last bar is a cell only if it is not blank, so a row may be closed with a
        // bar without gaining a channel.
        if (!trim(rest).empty()) {
            cells.push_back(rest);
        }
        // Fewer cells than channels is fine and leaves the others empty; more would write past the
        // row in the loop below.
        if (static_cast<int>(cells.size()) > channels) {
            fail("row " + std::to_string(row) + " has " + std::to_string(cells.size()) +
                 " cells for " + std::to_string(channels) + " channels");
        }
        for (size_t c = 0; c < cells.size(); ++c) {
            pattern.rows[row][c] = parseCell(cells[c], instruments);
        }
    }

    Instrument parseInstrument(const std::vector<std::string>& words) const {
        if (words.size() < 4) {
            fail("instrument takes a number, a name and kind=...");
        }
        Instrument instrument;
        instrument.number = number(words[1], 1, module_format::maxInstruments, "instrument number");
        instrument.name = words[2];
        instrument.line = line_;
        for (size_t i = 3; i < words.size(); ++i) {
            const size_t equals = words[i].find('=');
            // The split is at the first '=', so a value may itself contain one. An empty key or an
            // empty value is refused.
            if (equals == std::string::npos || equals == 0 || equals + 1 == words[i].size()) {
                fail("instrument parameter '" + words[i] + "' is not key=value");
            }
            const std::string key = words[i].substr(0, equals);
            // emplace does not overwrite an existing key, so a repeated parameter shows up as a
            // failed insertion.
            if (!instrument.parameters.emplace(key, words[i].substr(equals + 1)).second) {
                fail("instrument parameter '" + key + "' given twice");
            }
        }
        const auto kind = instrument.parameters.find("kind");
        if (kind == instrument.parameters.end()) {
            fail("instrument " + words[1] + " has no kind=");
        }
        // The kind is copied before erase invalidates the iterator. It leaves the map because it
        // has its own field, and formatScore would otherwise write it twice.
        instrument.kind = kind->second;
        instrument.parameters.erase(kind);
        return instrument;
    }

    std::string path_;
    // The line that fail() reports, counted from 1 while reading; the closing checks of parse()
    // point it elsewhere, or at 0 when no single line is to blame.
    int line_ = 0;
};

}  // namespace

Score parseScore(const std::string& text, const std::string& path) {
    return Parser(path).parse(text);
}

}  // namespace modulec
