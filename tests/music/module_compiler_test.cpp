// The module compiler: score errors name their line, cells pack as the player reads them, the
// module's layout, and the song itself keeps what the show relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "intro/timeline.h"
#include "music/module_format.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/modulec/modulec.h"

namespace {

namespace mf = module_format;
using mf::readLe16;
using mf::readLe32;

const char header[] =
    "title Test\n"
    "channels 2\n"
    "pan 3 12\n"
    "instrument 1 wave kind=cycle harmonics=1\n"
    "instrument 2 hit kind=noise length=100\n";

std::string errorOf(const std::string& text) {
    try {
        modulec::buildModule(modulec::parseScore(text, "song.score"));
    } catch (const tools::ToolError& error) {
        return error.what();
    }
    return "";
}

TEST(ScoreErrors, NameTheFileAndTheLine) {
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"pattern a\n00 | H-4 01 .. ...\nend\norder a\n", "song.score:7: bad note 'H-4'"},
        {"pattern a\n00 | C-4 03 .. ...\nend\norder a\n", "song.score:7: instrument 03 is not"},
        {"pattern a\n00 | --- 01 .. ...\nend\norder a\n", "song.score:7: instrument 01 without"},
        {"pattern a\n00 | C-4 01 65 ...\nend\norder a\n", "song.score:7: volume 65 is outside"},
        {"pattern a\n00 | C-4 01 .. W00\nend\norder a\n", "song.score:7: bad effect 'W00'"},
        {"pattern a\n00 | C-4 01 ..\nend\norder a\n", "song.score:7: a cell is note"},
        {"pattern a\n05 | C-4 01 .. ...\n04 | C-4 01 .. ...\nend\norder a\n",
         "song.score:8: row 4 comes after row 5"},
        {"pattern a\n64 | C-4 01 .. ...\nend\norder a\n", "song.score:7: row 64 is outside"},
        {"pattern a\n00 | C-4 01 .. ... | --- .. .. ... | C-4 01 .. ...\nend\norder a\n",
         "song.score:7: row 0 has 3 cells for 2 channels"},
        {"pattern a\n00 | C-4 01 .. ...\nend\norder b\n", "song.score:9: order names pattern 'b'"},
        {"pattern a\n00 | C-4 01 .. ...\n", "song.score:6: pattern 'a' has no end"},
        {"pattern a\nend\norder skip a\n", "song.score:8: the order list must begin"},
        {"pattern a\nend\n", "song.score: no order list"},
        {"tempo fast\n", "song.score:6: bad tempo 'fast'"},
        {"instrument 5 x kind=cycle\n", "song.score:6: instrument 5 out of sequence"},
        {"instrument 3 x kind=horn\npattern a\nend\norder a\n",
         "song.score:6: instrument x: unknown kind 'horn'"},
        {"instrument 3 x kind=kick colour=red\npattern a\nend\norder a\n",
         "song.score:6: instrument x: unknown parameter 'colour'"},
        {"instrument 3 x kind=kick length=0\npattern a\nend\norder a\n",
         "song.score:6: instrument x: length=0 is outside"},
        {"instrument 3 x kind=chorus cycles=2.5\npattern a\nend\norder a\n",
         "song.score:6: instrument x: cycles must be whole"},
        {"frobnicate\n", "song.score:6: unknown line 'frobnicate'"},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf(header + c.body);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << "got \"" << message << "\" for\n" << c.body;
    }
}

TEST(ScoreErrors, LinesOfOtherWhitespaceAreBlankAndLongOrderListsAreRejected) {
    EXPECT_EQ(errorOf(std::string(header) + "\v\f\npattern a\nend\norder a\n"), "");
    std::string order = "order";
    for (int i = 0; i < 255; ++i) {
        order += " a";
    }
    EXPECT_EQ(errorOf(std::string(header) + "pattern a\nend\n" + order + "\n"),
              "song.score:8: the order list has more than 254 entries");
}

TEST(ScoreErrors, SamplesBeyondTheMixersMemoryAreRejected) {
    std::string text = "channels 1\n";
    for (int i = 1; i <= 3; ++i) {
        text += "instrument " + std::to_string(i) + " big kind=noise length=22000\n";
    }
    text += "pattern a\nend\norder a\n";
    EXPECT_EQ(errorOf(text),
              "song.score:4: the samples take 66000 bytes up to instrument big; "
              "at most 65472 fit");
}

// A two-channel song with one pattern used three times and a skip marker.
struct CompiledSong : testing::Test {
    void SetUp() override {
        const std::string text = std::string(header) +
                                 "pattern a\n"
                                 "00 | C#4 01 40 J47 | === .. .. ...   # comment\n"
                                 "01 |               | +++ 02 .. ...\n"
                                 "02 | --- .. 12 ...\n"
                                 "end\n"
                                 "pattern b\n"
                                 "63 | --- .. .. C00\n"
                                 "end\n"
                                 "pattern unused\nend\n"
                                 "order a b skip a\norder a\n";
        module = modulec::buildModule(modulec::parseScore(text, "song.score"));
    }
    const uint8_t* at(uint32_t offset) const { return module.data() + offset; }
    std::vector<uint8_t> module;
};

TEST_F(CompiledSong, HeaderAndChannelMap) {
    EXPECT_EQ(module[mf::requiredBanksOffset], 1);
    EXPECT_EQ(module[mf::channelCountOffset], 2);
    EXPECT_EQ(module[mf::instrumentCountOffset], 2);
    EXPECT_EQ(module[mf::orderCountOffset], 6);  // five entries and the end marker
    EXPECT_EQ(module[mf::initialTempoOffset], 125);
    EXPECT_EQ(module[mf::initialSpeedOffset], 6);
    EXPECT_EQ(module[mf::initialGlobalVolumeOffset], 64);
    EXPECT_EQ(module[mf::fixedPanningOffset], 0);
    EXPECT_EQ(readLe16(at(mf::channelMapOffset)), 0x0003);
    EXPECT_EQ(readLe16(at(mf::channelMapOffset + 2)), 0x010C);
    for (uint32_t c = 2; c < 32; ++c) {
        EXPECT_EQ(readLe16(at(mf::channelMapOffset + 2 * c)), 0xFF03) << c;
    }
}

TEST_F(CompiledSong, InstrumentsLieOneAfterAnotherAndDecodeToTheirSamples) {
    const uint8_t* first = at(mf::instrumentsOffset);
    const uint8_t* second = first + mf::instrumentRecordSize;
    EXPECT_EQ(readLe32(first + mf::instrumentStart), 64u * 512);
    EXPECT_EQ(readLe32(first + mf::instrumentLoopStart), 64u * 512);
    EXPECT_EQ(readLe32(first + mf::instrumentEnd), 0x27DFFu);  // (64 + 255) x 512 - 1
    EXPECT_EQ(readLe16(first + mf::instrumentLength), 256);
    EXPECT_EQ(readLe32(first + mf::instrumentPitchFactor), 652314u);
    EXPECT_EQ(first[mf::instrumentFlags], 0x80 | 64);
    EXPECT_EQ(readLe32(second + mf::instrumentStart), 320u * 512);
    EXPECT_EQ(readLe16(second + mf::instrumentLength), 100);
    EXPECT_EQ(second[mf::instrumentFlags], 64);  // one-shot

    // The delta code of instrument 1 decodes to a sine of peak 120 starting at 0.
    const uint8_t* data = at(readLe32(first + mf::instrumentDataOffset));
    uint8_t v = mf::deltaSeed;
    int peak = 0;
    for (int i = 0; i < 256; ++i) {
        v = static_cast<uint8_t>(v + data[i]);
        if (i == 0) {
            EXPECT_EQ(v, 0);
        }
        peak = std::max(peak, static_cast<int>(static_cast<int8_t>(v)));
    }
    EXPECT_EQ(peak, 120);
    EXPECT_EQ(static_cast<int8_t>(v), -3);  // the last sample, just below 0
}

TEST_F(CompiledSong, RepeatedPatternsShareOneBlockAndUnusedOnesAreLeftOut) {
    const uint8_t* list = at(mf::orderListOffset(2));
    const uint32_t a = readLe32(list), b = readLe32(list + 4);
    EXPECT_EQ(readLe32(list + 8), mf::skipMarker);
    EXPECT_EQ(readLe32(list + 12), a);
    EXPECT_EQ(readLe32(list + 16), a);
    EXPECT_EQ(readLe32(list + 20), mf::endMarker);
    EXPECT_LT(a, b);
    EXPECT_EQ(b + readLe16(at(b)), module.size());  // b is the last block: "unused" is not
}

TEST_F(CompiledSong, CellsPackAsThePlayerReadsThem) {
    const uint32_t a = readLe32(at(mf::orderListOffset(2)));
    const std::vector<uint8_t> expected = {
        0xE0, 0x41, 1, 40, 10, 0x47,  // C#4, instrument 1, volume 40, J47 on channel 0
        0x21, 0xFE, 0,                // note-off on channel 1
        0,                            // end of row 0
        0x21, 0xFF, 2, 0,             // +++ with instrument 2 on channel 1
        0x40, 12,   0,                // volume only
    };
    const std::vector<uint8_t> rows(at(a + 2), at(a + 2) + expected.size());
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(readLe16(at(a)), 2 + expected.size() + 61);  // 61 more empty rows
}

TEST(ModuleItem, TitleFieldThenLengthThenModule) {
    const modulec::Score score = modulec::parseScore(
        "title Tirmak Media\ninstrument 1 w kind=cycle\npattern a\nend\norder a\n", "s");
    const std::vector<uint8_t> item = modulec::buildModuleItem(score);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(item.data())), "Tirmak Media");
    for (uint32_t i = 12; i < mf::titleLength; ++i) {
        EXPECT_EQ(item[i], 0) << i;
    }
    EXPECT_EQ(readLe32(item.data() + mf::titleLength), item.size() - mf::titleRecordSize);
    EXPECT_EQ(std::vector<uint8_t>(item.begin() + mf::titleRecordSize, item.end()),
              modulec::buildModule(score));
}

// The song of the show: what the show's clock and the synthesis effects depend on, and the
// rows at which the order entries begin against the parts of the show.
TEST(TheSong, KeepsTheShowsTempoAndMeetsItsParts) {
    const std::string path = std::string(SOURCE_DIR) + "/data/music/song.score";
    const modulec::Score score = modulec::parseScore(tools::readTextFile(path), path);
    const std::vector<uint8_t> module = modulec::buildModule(score);
    ASSERT_LE(module.size(), 0x10000u);
    EXPECT_EQ(score.title, "Tirmak Media");
    EXPECT_EQ(module[mf::initialTempoOffset], 125);
    EXPECT_EQ(module[mf::initialSpeedOffset], 6);
    EXPECT_EQ(module[mf::channelCountOffset], 8);
    EXPECT_EQ(module[mf::requiredBanksOffset], 1);
    const uint8_t* first = module.data() + mf::instrumentsOffset;
    EXPECT_EQ(readLe16(first + mf::instrumentLength), 256);
    EXPECT_TRUE(first[mf::instrumentFlags] & mf::loopedFlag);

    // Rows played per pattern: 64, or up to the first pattern break; nothing changes tempo or
    // speed, and no jump reorders the song.
    std::map<std::string, int> rowsOf;
    for (const modulec::Pattern& pattern : score.patterns) {
        int rows = 64;
        for (int r = 0; r < 64 && rows == 64; ++r) {
            for (const modulec::Cell& cell : pattern.rows[r]) {
                ASSERT_FALSE(cell.hasEffect && (cell.effect == mf::effectSetSpeed ||
                                                cell.effect == mf::effectSetTempo ||
                                                cell.effect == mf::effectPositionJump))
                    << pattern.name << " row " << r;
                if (cell.hasEffect && cell.effect == mf::effectPatternBreak) {
                    ASSERT_EQ(cell.param, 0) << pattern.name;
                    rows = r + 1;
                }
            }
        }
        rowsOf[pattern.name] = rows;
    }
    std::vector<int> starts;
    int row = 0;
    for (const std::string& name : score.order) {
        starts.push_back(row);
        row += rowsOf[name];
    }
    // A row lasts 96 ticks; the parts begin at ticks 0, 24,576, 36,826, 60,686, 70,686.
    for (const uint32_t tick : {0u, 24576u, 36826u, 60686u, 70686u}) {
        const int partRow = static_cast<int>((tick + 48) / 96);
        EXPECT_NE(std::find(starts.begin(), starts.end(), partRow), starts.end())
            << "no order entry begins at row " << partRow;
    }
    EXPECT_GE(row, partLength::show / 96 + 1);  // the show's ticks end inside the song
}

// A looped noise (the song's crash): the whole sample loops, the one-pole filter runs around
// the loop so its end joins its start like any two neighbours, and a decay is refused.
TEST(Instruments, LoopedNoiseJoinsItsStart) {
    const modulec::Score score = modulec::parseScore(
        "channels 1\ninstrument 1 crash kind=noise length=4096 highpass=0.9 loop=1 seed=9\n"
        "pattern a\nend\norder a\n",
        "song.score");
    const modulec::Sample sample =
        modulec::synthesizeInstrument(score.instruments[0], "song.score");
    ASSERT_EQ(sample.data.size(), 4096u);
    EXPECT_TRUE(sample.looped);
    EXPECT_EQ(sample.loopStart, 0u);
    // A strong highpass makes neighbours alternate in sign more often than not; the seam is
    // the same kind of step as the others (a fade to silence would make it small, a filter
    // started from rest an outlier).
    double largest = 0;
    for (size_t i = 1; i < sample.data.size(); ++i) {
        largest = std::max(largest, std::abs(double(sample.data[i]) - sample.data[i - 1]));
    }
    const double seam = std::abs(double(sample.data[0]) - sample.data.back());
    EXPECT_LE(seam, largest);
    EXPECT_GT(std::abs(double(sample.data.back())), 1.0);

    EXPECT_NE(errorOf("channels 1\ninstrument 1 c kind=noise loop=1 decay=0.4\npattern a\nend\n"
                      "order a\n"),
              "");
}

}  // namespace
