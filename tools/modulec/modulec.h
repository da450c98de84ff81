// The module compiler: a tracker-like text score (header, synthesised instruments, patterns of
// rows, an order list) into the show's module format, with its 28-byte title record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace modulec {

// One cell of a pattern row; the fields the row does not give are absent.
struct Cell {
    bool hasNote = false;
    uint8_t note = 0;        // octave << 4 | semitone, or FEh (off), FFh (repeat the last note)
    uint8_t instrument = 0;  // 0: keep the channel's instrument
    bool hasVolume = false;
    uint8_t volume = 0;
    bool hasEffect = false;
    uint8_t effect = 0;  // 1..22
    uint8_t param = 0;
    bool empty() const { return !hasNote && !hasVolume && !hasEffect; }
};

struct Pattern {
    std::string name;
    int line = 0;
    std::vector<std::vector<Cell>> rows;  // 64 rows of `channels` cells
};

// An instrument: its generator and the parameters given on its line.
struct Instrument {
    int number = 0;  // 1..99
    std::string name;
    std::string kind;
    std::map<std::string, std::string> parameters;
    int line = 0;
};

struct Score {
    std::string path;  // for messages
    std::string title;
    int tempo = 125;
    int speed = 6;
    int globalVolume = 64;
    int channels = 8;
    std::vector<int> pans;  // one per channel, 0..15
    bool fixedPanning = false;
    std::vector<Instrument> instruments;  // in number order, 1..n without gaps
    std::vector<Pattern> patterns;
    std::vector<std::string> order;  // pattern names, or "skip"
    int orderLine = 0;
};

// An instrument's sample: signed 8-bit PCM, and whether it loops (from loopStart to its end).
struct Sample {
    std::vector<int8_t> data;
    bool looped = false;
    uint32_t loopStart = 0;  // in samples
    double rate = 16726;     // samples per second at which C-4 plays it; pitchFactor = rate x 39
    uint8_t volume = 64;
};

// Throws tools::ToolError "PATH:LINE: WHAT" for a malformed score.
Score parseScore(const std::string& text, const std::string& path);

// Throws tools::ToolError naming the instrument's line for unknown or bad parameters. `path` is
// the score's: a kind=wav file is found beside it.
Sample synthesizeInstrument(const Instrument& instrument, const std::string& path);

// The module bytes (without the title record). Throws when a capacity is exceeded.
std::vector<uint8_t> buildModule(const Score& score);

// Title record (24-byte title, zero-padded; u32 module length) followed by the module.
std::vector<uint8_t> buildModuleItem(const Score& score);

// Throws tools::ToolError "PATH: byte N: WHAT" unless the module item (title record and module)
// is one the show's loader and sequencer read within its bytes.
void checkModuleItem(const std::vector<uint8_t>& item, const std::string& path);

// The score as text, as parseScore reads it back.
std::string formatScore(const Score& score);

// A song from a tracker (S3M, MOD, XM through libxmp): a score whose instruments are kind=wav,
// and the WAV files they name (written beside the score, named `wavStem`-NN.wav).
struct ImportedSong {
    Score score;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // path, bytes
};
// Each thing that does not map is one line in `notes`; a ToolError "PATH: WHAT" refuses what
// would play wrong.
ImportedSong importTrackerModule(const std::vector<uint8_t>& bytes, const std::string& path,
                                 const std::string& wavStem, std::vector<std::string>& notes);

// A module item as a Scream Tracker 3 module; what ST3 has no place for is one line in `notes`.
std::vector<uint8_t> exportS3m(const std::vector<uint8_t>& item, const std::string& path,
                               std::vector<std::string>& notes);

// Delta code of signed samples: byte(i) = v(i) - v(i - 1) with v(-1) = 80h.
std::vector<uint8_t> deltaEncode(const std::vector<int8_t>& samples);

}  // namespace modulec
