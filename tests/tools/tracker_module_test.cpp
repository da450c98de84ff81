// Songs to and from a tracker: our module as an S3M and back, a MOD written here imported cell
// by cell, and sampled instruments from WAV files.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "music/module_format.h"
#include "tool_run.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"
#include "tools/modulec/wav.h"

namespace {

namespace fs = std::filesystem;
namespace mf = module_format;
using testing::HasSubstr;

// The old directory goes first, so a file left by an earlier run cannot pass for one this run
// wrote. Each call here gives its own name, or one import would delete another's files.
fs::path outputDirectory(const std::string& name) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "tracker" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

using tooltest::errorOf;

// The effects the export test counts and clears. An effect missing from this list would stay in
// the expected module and break the comparison with the S3M that came back.
bool isSynthesis(uint8_t effect) {
    return effect == mf::effectSynthWave || effect == mf::effectSynthStretch ||
           effect == mf::effectSynthGain;
}

// Imports a module file into DIR/NAME.score with its WAV files and compiles that score.
std::vector<uint8_t> importAndCompile(const std::vector<uint8_t>& file, const fs::path& dir,
                                      std::vector<std::string>& notes,
                                      modulec::Score* imported = nullptr) {
    // The stem carries the directory, because the paths in song.files are used for writing just as
    // the import returns them.
    const std::string stem = (dir / "imported").string();
    const modulec::ImportedSong song = modulec::importTrackerModule(file, "song", stem, notes);
    // The sample files have to be on disk before the score is compiled, since its instruments only
    // name them.
    for (const auto& [path, bytes] : song.files) {
        tools::writeFileAtomically(path, bytes);
    }
    const std::string scorePath = stem + ".score";
    tools::writeFileAtomically(scorePath, modulec::formatScore(song.score));
    // The score is read back from its text instead of taken from song.score, so whatever
    // formatScore loses or parseScore misreads shows up in the module and in the score handed to
    // the caller.
    const modulec::Score score = modulec::parseScore(tools::readTextFile(scorePath), scorePath);
    if (imported != nullptr) {
        *imported = score;
    }
    return modulec::buildModuleItem(score);
}

// The show's song goes out as an S3M and comes back the same module, less the synthesis
// effects, which ST3 lacks.
TEST(TrackerModule, OurSongRoundTripsThroughAnS3m) {
    const std::string songPath = std::string(SOURCE_DIR) + "/data/music/song.score";
    modulec::Score score = modulec::parseScore(tools::readTextFile(songPath), songPath);
    std::vector<std::string> exportNotes;
    // The export gets the module with its synthesis effects still in it. The loop below strips
    // them from the score only afterwards, so the notes can be counted against what was there.
    const std::vector<uint8_t> s3m =
        modulec::exportS3m(modulec::buildModuleItem(score), "song.item", exportNotes);
    ASSERT_EQ(std::string(s3m.begin() + 44, s3m.begin() + 48), "SCRM");

    // What the export leaves out: the synthesis effects, one line each.
    size_t synthesis = 0;
    // Serves as a set: an order such as a b a names pattern a twice, but its cells are to be
    // counted once.
    std::map<std::string, bool> used;
    for (const std::string& name : score.order) {
        used[name] = true;
    }
    // Effects are cleared in every pattern but counted only in those the order names. With three
    // in a, one in b and two in a pattern the order leaves out, synthesis is 4 and all six cells
    // are cleared.
    for (modulec::Pattern& pattern : score.patterns) {
        for (auto& row : pattern.rows) {
            for (modulec::Cell& cell : row) {
                if (cell.hasEffect && isSynthesis(cell.effect)) {
                    synthesis += used.count(pattern.name) ? 1 : 0;
                    cell.hasEffect = false;
                    cell.effect = cell.param = 0;
                }
            }
        }
    }
    EXPECT_EQ(exportNotes.size(), synthesis);
    // Stops the test before front() is called on an empty list, and makes sure the song has a
    // synthesis effect to leave out at all.
    ASSERT_GT(synthesis, 0u);
    EXPECT_THAT(exportNotes.front(), HasSubstr("(synthesis) has no ST3 command"));
    // The C-4 rate is stored as a whole number in ST3.
    for (modulec::Instrument& instrument : score.instruments) {
        // The count comes first because operator[] would add an empty rate to an instrument
        // without one, and stod throws on an empty string. A rate of 8363.42 becomes 8363.
        if (instrument.parameters.count("rate")) {
            const double rate = std::stod(instrument.parameters["rate"]);
            instrument.parameters["rate"] = std::to_string(std::lround(rate));
        }
    }
    // Compiled from the changed score, so the comparison below is byte for byte against what an
    // S3M can carry, not against the module that was exported.
    const std::vector<uint8_t> expected = modulec::buildModuleItem(score);

    const fs::path dir = outputDirectory("round-trip");
    std::vector<std::string> importNotes;
    EXPECT_EQ(importAndCompile(s3m, dir, importNotes), expected);
    EXPECT_THAT(importNotes, testing::IsEmpty());

    // Another tracker's engine opens it: ffmpeg reads modules through libopenmpt.
    const std::string path = (dir / "song.s3m").string();
    tools::writeFileAtomically(path, s3m);
    // The nw=1 option leaves out the section wrappers, so the output is plain key=value lines that
    // the substring check can match.
    FILE* probe = popen(("ffprobe -v error -show_entries format=format_name,duration "
                         "-of default=nw=1 " +
                         path)
                            .c_str(),
                        "r");
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, probe);
    pclose(probe);
    EXPECT_THAT(std::string(text, n), HasSubstr("format_name=libopenmpt"));
}

// A four-channel ProTracker module with two samples and one pattern, written cell by cell.
struct ModCell {
    // The Amiga period, which falls as the pitch rises: half the period is an octave up. Only its
    // low 12 bits fit in the file, and 0 means no note.
    uint16_t period;
    // Counts from 1, with 0 for no sample. The file splits it over two bytes of the cell.
    uint8_t sample;
    uint8_t effect;
    uint8_t param;
};

// Writes the parts in file order: a 20-byte title, 31 sample headers of 30 bytes, length, restart,
// 128 orders and the signature, 1084 bytes in all. One pattern of 1024 bytes and 528 bytes of
// samples follow, making 2636. Rows or cells the caller leaves out are written empty.
std::vector<uint8_t> modFile(const std::vector<std::vector<ModCell>>& rows, int finetune = 0) {
    std::vector<uint8_t> out(20, 0);
    std::copy_n("mod fixture", 11, out.begin());
    const int lengths[2] = {64, 200};  // in words
    for (int s = 0; s < 31; ++s) {
        std::vector<uint8_t> header(30, 0);
        if (s < 2) {
            // MOD words are big-endian, high byte first. The headers of the 29 unused samples stay
            // zero, which gives them no length.
            header[22] = static_cast<uint8_t>(lengths[s] >> 8);
            header[23] = static_cast<uint8_t>(lengths[s]);
            // Finetune is a signed nibble, so 8 to 15 stand for -8 to -1. Only the second sample
            // gets it, which leaves the first at the plain rate.
            header[24] = static_cast<uint8_t>(s == 1 ? finetune & 15 : 0);
            header[25] = static_cast<uint8_t>(s == 0 ? 64 : 40);  // volume
            // Sample 1 loops over its whole length, sample 2 does not loop.
            header[28] = 0;
            // The loop length is in words too: 64 covers all 128 bytes of sample 1, while a length
            // of 1 is the format's way to say there is no loop.
            header[29] = s == 0 ? static_cast<uint8_t>(lengths[0]) : 1;
        }
        out.insert(out.end(), header.begin(), header.end());
    }
    out.push_back(2);    // song length
    out.push_back(127);  // restart
    // Both orders of the song, and the unused ones, name pattern 0. A reader finds the number of
    // patterns from the highest order, so exactly one pattern must follow the signature.
    std::vector<uint8_t> orders(128, 0);
    out.insert(out.end(), orders.begin(), orders.end());
    out.insert(out.end(), {'M', '.', 'K', '.'});
    for (int row = 0; row < 64; ++row) {
        for (int c = 0; c < 4; ++c) {
            ModCell cell{};
            if (row < static_cast<int>(rows.size()) && c < static_cast<int>(rows[row].size())) {
                cell = rows[row][c];
            }
            // Four bytes a cell, with the sample number split around the period. Period 214
            // (0x0D6), sample 2, effect C and parameter 20 give 00 D6 2C 20.
            out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | cell.period >> 8));
            out.push_back(static_cast<uint8_t>(cell.period));
            out.push_back(static_cast<uint8_t>((cell.sample & 15) << 4 | cell.effect));
            out.push_back(cell.param);
        }
    }
    for (int s = 0; s < 2; ++s) {
        // Twice the length, as it counts words and the samples are signed bytes. The square has a
        // cycle of 32 bytes, so its 128-byte loop holds four whole cycles and joins without a
        // jump.
        for (int i = 0; i < 2 * lengths[s]; ++i) {
            out.push_back(static_cast<uint8_t>(s == 0 ? (i % 32 < 16 ? 60 : -60)
                                                      : static_cast<int>(100 * std::sin(i / 5.0))));
        }
    }
    return out;
}

TEST(TrackerModule, ModCellsMapOntoTheShowsPlayer) {
    // Each cell lists period, sample, effect and parameter. Its place here is the row and channel
    // that the table of expected effects uses; modFile fills up the short last row.
    const std::vector<std::vector<ModCell>> rows = {
        {{428, 1, 0x0, 0x00}, {214, 2, 0xC, 0x20}, {0, 0, 0xF, 0x03}, {0, 0, 0xF, 0x7D}},
        {{0, 0, 0x1, 0x05}, {0, 0, 0xA, 0x03}, {0, 0, 0xA, 0x40}, {0, 0, 0xE, 0x92}},
        {{0, 0, 0x0, 0x47}, {0, 0, 0xE, 0x13}, {0, 0, 0xE, 0xB4}, {0, 0, 0xE, 0x01}},
        {{0, 0, 0xD, 0x10}},
    };
    const fs::path dir = outputDirectory("mod");
    std::vector<std::string> notes;
    modulec::Score score;
    const std::vector<uint8_t> item = importAndCompile(modFile(rows), dir, notes, &score);
    ASSERT_EQ(score.channels, 4);
    ASSERT_EQ(score.instruments.size(), 2u);
    // A MOD has no field for its starting speed and tempo, so these are the format's defaults. The
    // F03 in row 0 stays an effect in its cell and does not change the score's own speed.
    EXPECT_EQ(score.speed, 6);
    EXPECT_EQ(score.tempo, 125);
    const auto cell = [&](int row, int channel) { return score.patterns[0].rows[row][channel]; };
    const auto effect = [&](int row, int channel) {
        const modulec::Cell c = cell(row, channel);
        char text[8] = "none";
        if (c.hasEffect) {
            // Effect numbers count from 1 for A, as ST3 letters them: effect 4 with parameter 0x40
            // reads D40.
            std::snprintf(text, sizeof text, "%c%02X", 'A' + c.effect - 1, c.param);
        }
        return std::string(text);
    };
    // Amiga period 428 is ST3's and the show's C-4; 214 is C-5.
    EXPECT_EQ(cell(0, 0).note, 0x40);
    EXPECT_EQ(cell(0, 0).instrument, 1);
    EXPECT_EQ(cell(0, 1).note, 0x50);
    EXPECT_EQ(cell(0, 1).instrument, 2);
    EXPECT_TRUE(cell(0, 1).hasVolume);  // C20: the volume column
    EXPECT_EQ(cell(0, 1).volume, 0x20);
    // One MOD effect can become several here, depending on its parameter: F is a speed below 0x20
    // and a tempo from there on. In the fine slides one nibble is F as a mark and the other is the
    // amount, so E13 gives FF3 and EB4 gives DF4.
    const struct {
        int row, channel;
        std::string effect;
    } effects[] = {
        {0, 2, "A03"},   // F03: speed
        {0, 3, "T7D"},   // F7D: tempo 125
        {1, 0, "F05"},   // 105: slide up
        {1, 1, "D03"},   // A03: slide down
        {1, 2, "D40"},   // A40: slide up
        {1, 3, "Q02"},   // E92: retrigger every 2 ticks
        {2, 0, "J47"},   // 047: arpeggio
        {2, 1, "FF3"},   // E13: fine slide up
        {2, 2, "DF4"},   // EB4: fine volume slide down
        {3, 0, "C10"},   // D10: break to row 10
        {2, 3, "none"},  // E01: the Amiga filter, left out
    };
    for (const auto& e : effects) {
        EXPECT_EQ(effect(e.row, e.channel), e.effect) << e.row << "," << e.channel;
    }
    // ElementsAre with a single matcher also demands that nothing else was noted, so every other
    // cell has to map without loss.
    EXPECT_THAT(notes, testing::ElementsAre(HasSubstr("row 2 channel 3: the Amiga filter")));
    // The samples: a looped square and a one-shot sine at 8363 Hz for C-4; the module holds
    // them as the show's loader reads them.
    const uint8_t* record = item.data() + mf::titleRecordSize + mf::instrumentsOffset;
    EXPECT_EQ(mf::readLe16(record + mf::instrumentLength), 128);
    // One byte holds both the loop flag and the volume. The second instrument, which does not
    // loop, has the bare volume 40 there.
    EXPECT_EQ(record[mf::instrumentFlags], mf::loopedFlag | 64);
    EXPECT_EQ(mf::readLe32(record + mf::instrumentPitchFactor), 8363u * 39);
    const uint8_t* second = record + mf::instrumentRecordSize;
    EXPECT_EQ(mf::readLe16(second + mf::instrumentLength), 400);
    EXPECT_EQ(second[mf::instrumentFlags], 40);

    // Finetune -8 is a semitone lower, at 8363 x 2^(-1/12).
    score = {};
    notes.clear();
    // The nibble 8 reads as -8, in eighths of a semitone, so the rate should be about 7893.62. The
    // narrow tolerance also shows that the import keeps the fraction: 7894 would fail.
    importAndCompile(modFile(rows, 8), outputDirectory("mod-finetune"), notes, &score);
    EXPECT_NEAR(std::stod(score.instruments[1].parameters.at("rate")),
                8363 * std::pow(2, -1 / 12.0), 0.01);
}

// A two-channel Fast Tracker II module: one pattern of 32 rows, one instrument with one
// 16-bit looped sample.
std::vector<uint8_t> xmFile() {
    std::vector<uint8_t> out;
    // Appends the low bytes of the value, lowest first, since XM is little-endian where MOD is
    // not: put(0x0104, 2) writes 04 01.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    // Fills a fixed-width field: a shorter text is padded with zeros and a longer one is cut, so
    // the fields after it keep their offsets.
    const auto text = [&](const std::string& s, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            out.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        }
    };
    text("Extended Module: ", 17);
    text("xm fixture", 20);
    out.push_back(0x1A);
    text("test", 20);
    put(0x0104, 2);
    // The header size counts from this field on: its own 4 bytes, eight 2-byte fields and 256
    // orders make 276. A field added below has to be added here too.
    put(276, 4);
    put(1, 2);                        // song length
    put(0, 2);                        // restart
    put(2, 2);                        // channels
    put(1, 2);                        // patterns
    put(1, 2);                        // instruments
    put(1, 2);                        // linear frequencies
    put(4, 2);                        // speed
    put(140, 2);                      // tempo
    out.resize(out.size() + 256, 0);  // orders: pattern 0
    // The pattern, unpacked: five bytes a cell.
    std::vector<uint8_t> cells(32 * 2 * 5, 0);
    // A cell is note, instrument, volume column, effect and parameter, so row 3 channel 1 starts
    // at byte 35. A first byte with its top bit set would mark a packed cell; the notes used here
    // stay below that.
    const auto cell = [&](int row, int channel, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), cells.begin() + (row * 2 + channel) * 5);
    };
    cell(0, 0, {49, 1, 0x10 + 40, 0, 0});  // C-4, instrument 1, volume 40
    cell(1, 1, {61, 1, 0, 0x0A, 0x20});    // C-5, volume slide up 2
    cell(2, 0, {97, 0, 0, 0, 0});          // key off
    cell(3, 1, {0, 0, 0xB3, 0x04, 0x46});  // vibrato in both columns
    // The pattern header's own length: 4 bytes for this field, 1 for the packing type, 2 for the
    // rows and 2 for the data size.
    put(9, 4);
    out.push_back(0);
    put(32, 2);
    put(static_cast<uint32_t>(cells.size()), 2);
    out.insert(out.end(), cells.begin(), cells.end());
    // The instrument and its sample header.
    const size_t instrument = out.size();
    put(263, 4);
    text("tone", 22);
    out.push_back(0);
    put(1, 2);
    put(40, 4);
    // Zeros fill the rest of the 263 bytes counted from the instrument's start. They map every
    // note to the first sample and leave the envelopes off.
    out.resize(instrument + 263, 0);
    put(200, 4);                              // length in bytes: 100 samples of 16 bits
    put(40, 4);                               // loop start (bytes)
    put(160, 4);                              // loop length (bytes)
    out.push_back(50);                        // volume
    out.push_back(0);                         // finetune
    out.push_back(0x01 | 0x10);               // forward loop, 16 bits
    out.push_back(128);                       // pan
    out.push_back(static_cast<uint8_t>(12));  // relative note: an octave up
    out.push_back(0);
    text("tone sample", 22);
    int16_t previous = 0;
    // XM stores each sample as the difference from the one before. The cast to 16 bits lets a
    // difference wrap, and the reader's running sum wraps back the same way.
    for (int i = 0; i < 100; ++i) {
        const int16_t value = static_cast<int16_t>(20000 * std::sin(i * 6.2832 / 50));
        put(static_cast<uint16_t>(value - previous), 2);
        previous = value;
    }
    return out;
}

TEST(TrackerModule, XmWhereItMaps) {
    std::vector<std::string> notes;
    modulec::Score score;
    const std::vector<uint8_t> item =
        importAndCompile(xmFile(), outputDirectory("xm"), notes, &score);
    EXPECT_EQ(score.speed, 4);
    EXPECT_EQ(score.tempo, 140);
    ASSERT_EQ(score.order.size(), 1u);
    // The pattern is looked up by the name in the order, so the test does not depend on where the
    // import puts it in the list.
    const auto pattern =
        std::find_if(score.patterns.begin(), score.patterns.end(),
                     [&](const modulec::Pattern& p) { return p.name == score.order[0]; });
    ASSERT_NE(pattern, score.patterns.end());
    const auto& rows = pattern->rows;
    EXPECT_EQ(rows[0][0].note, 0x40);  // C-4
    EXPECT_EQ(rows[0][0].instrument, 1);
    EXPECT_EQ(rows[0][0].volume, 40);
    EXPECT_EQ(rows[1][1].note, 0x50);
    EXPECT_EQ(rows[1][1].effect, mf::effectVolumeSlide);
    EXPECT_EQ(rows[1][1].param, 0x20);
    EXPECT_EQ(rows[2][0].note, mf::noteOff);
    // 32 rows end with a break on the last, so the song goes on as the tracker plays it.
    EXPECT_TRUE(rows[31][0].hasEffect);
    EXPECT_EQ(rows[31][0].effect, mf::effectPatternBreak);
    EXPECT_THAT(notes, testing::Contains(HasSubstr("row 3 channel 1: a second effect")));
    EXPECT_THAT(notes, testing::Contains(HasSubstr("16-bit sample is kept in 8 bits")));
    // The relative note is in the C-4 rate: an octave up, 16726 Hz; the loop from sample 20.
    EXPECT_EQ(score.instruments[0].parameters.at("rate"), "16726");
    EXPECT_EQ(score.instruments[0].parameters.at("loop-start"), "20");
    const uint8_t* record = item.data() + mf::titleRecordSize + mf::instrumentsOffset;
    // Counted in samples, not bytes: the 200 bytes of 16-bit data become 100 bytes once reduced to
    // 8 bits.
    EXPECT_EQ(mf::readLe16(record + mf::instrumentLength), 100);
    EXPECT_EQ(record[mf::instrumentFlags], mf::loopedFlag | 50);
}

TEST(TrackerModule, RefusesWhatWouldPlayWrong) {
    // E60 marks the start of a loop and E62 jumps back to it twice. The message has to name row 1,
    // where the jump is.
    const struct {
        std::vector<std::vector<ModCell>> rows;
        const char* message;
    } cases[] = {
        {{{{428, 1, 0xE, 0x60}}, {{0, 0, 0xE, 0x62}}}, "row 1 channel 0: a pattern loop"},
    };
    // errorOf returns an empty string when nothing is thrown, so an import that wrongly succeeds
    // fails the match as well.
    for (const auto& c : cases) {
        std::vector<std::string> notes;
        EXPECT_THAT(
            errorOf([&] { modulec::importTrackerModule(modFile(c.rows), "m.mod", "x", notes); }),
            HasSubstr(c.message));
    }
    std::vector<std::string> notes;
    EXPECT_THAT(errorOf([&] {
                    modulec::importTrackerModule(std::vector<uint8_t>(2000, 7), "junk", "x", notes);
                }),
                HasSubstr("junk: not an S3M, MOD"));
    std::vector<uint8_t> broken = modFile({});
    // The signature ends at byte 1084, so 116 of the pattern's 1024 bytes remain. The file is
    // still recognised as a MOD, and the refusal has to come from reading it.
    broken.resize(1200);  // the signature, then not even its pattern
    EXPECT_THAT(errorOf([&] { modulec::importTrackerModule(broken, "cut.mod", "x", notes); }),
                HasSubstr("cut.mod: libxmp cannot read it"));
}

TEST(TrackerModule, SampledInstrumentsFromWavFiles) {
    const fs::path dir = outputDirectory("wav");
    // 16-bit stereo at 22050 Hz: left and right apart, so the mono mix shows.
    std::vector<uint8_t> wav = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                                'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                2,   0,   0x22, 0x56, 0,   0,   0x88, 0x58, 1,   0,   4,
                                0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    std::vector<int8_t> expected;
    for (int i = 0; i < 1000; ++i) {
        const int left = static_cast<int>(20000 * std::sin(i / 7.0));
        // The right channel changes sign at every sample, so a conversion that took only one
        // channel, or added them without halving, would not match.
        const int right = i % 2 == 0 ? 8000 : -8000;
        for (int v : {left, right}) {
            wav.push_back(static_cast<uint8_t>(v));
            wav.push_back(static_cast<uint8_t>(v >> 8));
        }
        // Both channels are scaled to one, averaged and rounded to 8 bits. At i = 0 left is 0 and
        // right is 8000, which gives 15.625 and so 16.
        expected.push_back(
            static_cast<int8_t>(std::lround((left / 32768.0 + right / 32768.0) / 2 * 128)));
    }
    // 1000 frames of two 16-bit channels. The sizes were left zero in the header: the data size
    // goes at 40, and at 4 the file's size less its first 8 bytes, 4036.
    const uint32_t data = 4000;
    for (int b = 0; b < 4; ++b) {
        wav[40 + b] = static_cast<uint8_t>(data >> (8 * b));
        wav[4 + b] = static_cast<uint8_t>((36 + data) >> (8 * b));
    }
    fs::create_directories(dir / "samples");
    tools::writeFileAtomically((dir / "samples" / "voice.wav").string(), wav);
    // Each call overwrites song.score. The instrument is always its third line, which is why a
    // refusal below expects :3: in the message.
    const auto score = [&](const std::string& instrument) {
        const std::string path = (dir / "song.score").string();
        tools::writeFileAtomically(path, "title wav\nchannels 1\n" + instrument +
                                             "\npattern a\n00 | C-4 01 .. ...\nend\norder a\n");
        return modulec::parseScore(tools::readTextFile(path), path);
    };
    const std::vector<uint8_t> item = modulec::buildModuleItem(
        score("instrument 1 voice kind=wav file=samples/voice.wav loop-start=100 loop-end=900"));
    const uint8_t* module = item.data() + mf::titleRecordSize;
    const uint8_t* record = module + mf::instrumentsOffset;
    // The samples past loop-end are dropped, since a looped voice does not reach them: 900 of the
    // 1000 remain. The decoding loop below relies on this length.
    ASSERT_EQ(mf::readLe16(record + mf::instrumentLength), 900);
    EXPECT_EQ(record[mf::instrumentFlags], mf::loopedFlag | 64);
    EXPECT_EQ(mf::readLe32(record + mf::instrumentPitchFactor), 22050u * 39);
    // Both are positions shifted up by positionShift, and only their difference is the loop's
    // distance into the sample.
    EXPECT_EQ(
        mf::readLe32(record + mf::instrumentLoopStart) - mf::readLe32(record + mf::instrumentStart),
        100u << mf::positionShift);
    // The data are 8-bit differences, summed from the seed with wrap-around at 256. One wrong byte
    // shifts every value after it, so the loop stops at the first mismatch.
    uint8_t value = mf::deltaSeed;
    const uint32_t at = mf::readLe32(record + mf::instrumentDataOffset);
    for (int i = 0; i < 900; ++i) {
        value = static_cast<uint8_t>(value + module[at + i]);
        ASSERT_EQ(static_cast<int8_t>(value), expected[i]) << i;
    }

    // A subdirectory such as samples/ is allowed, but a path that climbs out or is absolute is
    // not. The score file itself serves as an existing file that is not a WAV, and 5000 lies past
    // the 1000 samples.
    const struct {
        std::string instrument;
        const char* message;
    } refusals[] = {
        {"instrument 1 v kind=wav", "needs file=NAME.wav"},
        {"instrument 1 v kind=wav file=../voice.wav", "must name a file beside the score"},
        {"instrument 1 v kind=wav file=/etc/passwd", "must name a file beside the score"},
        {"instrument 1 v kind=wav file=missing.wav",
         ":3: instrument v: file=missing.wav: there is no "},
        {"instrument 1 v kind=wav file=song.score", "not a WAV file"},
        {"instrument 1 v kind=wav file=samples/voice.wav loop-end=5000",
         "loop-end=5000 is outside"},
        {"instrument 1 v kind=wav file=samples/voice.wav colour=red", "unknown parameter 'colour'"},
    };
    for (const auto& c : refusals) {
        EXPECT_THAT(errorOf([&] { modulec::buildModuleItem(score(c.instrument)); }),
                    HasSubstr(c.message))
            << c.instrument;
    }
    // Format tag 3 is floating point, here with 32 bits a sample, where the accepted file above
    // has tag 1.
    EXPECT_THAT(errorOf([&] {
                    modulec::decodeWav(
                        {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm', 't',
                         ' ', 16,  0,   0,   0,  3, 0,   1,   0,   0x22, 0x56, 0,   0,   0,   0,
                         0,   0,   4,   0,   32, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0},
                        "f.wav");
                }),
                HasSubstr("f.wav: is not uncompressed PCM"));
}

}  // namespace
