// The sequencer and the effects, tick by tick on tiny modules.
#include <gtest/gtest.h>

#include "music_fixture.h"

namespace music_test {
namespace {

// Plays tiny text modules, steps the sequencer one musicTick at a time and compares the periods,
// volumes and positions left in the global channelStates and sequencer with values worked out by
// hand. The helpers advance that shared state themselves, so each call continues where the last
// one stopped, and an index in a result counts ticks since that call. A row lasts six ticks unless
// a speed or pattern delay changes it; tick 0 reads the row and ordinary slides work on ticks 1 to
// 5. Volumes in the module text are decimal, effect parameters hexadecimal except the pattern
// break's.
class Effects : public MusicTest {
  protected:
    // Channel 0's period and volume on each of the next `count` ticks.
    std::vector<uint32_t> periods(int count) {
        std::vector<uint32_t> out;
        for (int i = 0; i < count; ++i) {
            musicTick();
            out.push_back(channelStates[0].period);
        }
        return out;
    }
    std::vector<int> volumes(int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            musicTick();
            out.push_back(channelStates[0].volume);
        }
        return out;
    }
    // The ticks (counted from the first) on which channel 0's note started.
    std::vector<int> startTicks(int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            // A starting note adds an entry to record.silenced, so growth during a tick marks a
            // start. Entries of other channels would count as well, which is why the callers play
            // on channel 0 alone.
            const size_t before = record.silenced.size();
            musicTick();
            if (record.silenced.size() > before) {
                out.push_back(i);
            }
        }
        return out;
    }
};

TEST_F(Effects, VibratoRunsFromTickZeroWithTheSineOffsets) {
    play("pattern a\n00 | C-4 01 .. H48\n01 | --- .. .. H00\nend\norder a\n");
    const uint32_t c4 = periodOf(4, 0);
    // Entries 0, 2, 4, 6, ... of the sine, x 8, >> 5; the second row continues the phase.
    const std::vector<uint32_t> expected = {c4,      c4 + 12, c4 + 24, c4 + 35, c4 + 45, c4 + 53,
                                            c4 + 59, c4 + 62, c4 + 63, c4 + 62, c4 + 59, c4 + 53};
    EXPECT_EQ(periods(12), expected);
    EXPECT_EQ(channelStates[0].basePeriod, c4);
}

TEST_F(Effects, VibratoSlideTakesTheVibratosMemoryAndSlidesTheVolume) {
    play("pattern a\n00 | C-4 01 32 H48\n01 | --- .. .. K02\n02 | --- .. .. K00\nend\norder a\n");
    const uint32_t c4 = periodOf(4, 0);
    const std::vector<uint32_t> p = periods(18);
    EXPECT_EQ(p[6], c4 + 59);  // the phase goes on: sine entry 12 on row 1's tick 0
    EXPECT_EQ(p[7], c4 + 62);
    EXPECT_EQ(channelStates[0].volume, 32 - 2 * 5 * 2);  // K00: the slide's own memory
    EXPECT_EQ(channelStates[0].effect, module_format::effectVibrato);
}

TEST_F(Effects, WaveformCommandsChooseTheModulationTables) {
    const struct {
        const char* rows;
        std::vector<int32_t> offsets;  // of the period on ticks 0..3, vibrato 48h
    } cases[] = {
        {"00 | C-4 01 .. S32\n01 | --- .. .. H48\n", {31, 31, 31, 31}},      // square: 127 x 8 >> 5
        {"00 | C-4 01 .. S31\n01 | --- .. .. H48\n", {-64, -60, -56, -52}},  // ramp from -256
        {"00 | C-4 01 .. S30\n01 | --- .. .. H48\n", {0, 12, 24, 35}},       // back to the sine
    };
    for (const auto& c : cases) {
        play(std::string("pattern a\n") + c.rows + "end\norder a\n");
        // Row 0 only selects the waveform; the offsets are taken on row 1. On the square all are
        // 1016 >> 5 = 31, and on the ramp the table rises by 16 a tick: -256 x 8 >> 5 = -64, then
        // -240 x 8 >> 5 = -60.
        ticks(6);
        std::vector<int32_t> offsets;
        for (uint32_t v : periods(4)) {
            offsets.push_back(static_cast<int32_t>(v) - static_cast<int32_t>(periodOf(4, 0)));
        }
        EXPECT_EQ(offsets, c.offsets) << c.rows;
    }
}

TEST_F(Effects, FineVibratoIsAQuarterOfTheDepth) {
    // The product is shifted by 7 instead of the 5 of the plain vibrato. With depth 15 the second
    // tick gives 750 >> 7 = 5, where H4F would give 750 >> 5 = 23.
    play("pattern a\n00 | C-4 01 .. U4F\nend\norder a\n");
    const uint32_t c4 = periodOf(4, 0);
    // 0, 50 x 15 >> 7, 98 x 15 >> 7, 142 x 15 >> 7
    EXPECT_EQ(periods(4), (std::vector<uint32_t>{c4, c4 + 5, c4 + 11, c4 + 16}));
}

TEST_F(Effects, ArpeggioStepsThroughTheChordFromTickZero) {
    play("pattern a\n00 | C-4 01 .. J47\n01 | C-4 01 .. ...\nend\norder a\n");
    const uint32_t c = periodOf(4, 0), e = periodOf(4, 4), g = periodOf(4, 7);
    // Tick 0 already sounds the first chord step, +4, then comes +7; the written note is heard
    // only on tick 2. The base period still holds C-4 afterwards.
    EXPECT_EQ(periods(6), (std::vector<uint32_t>{e, g, c, e, g, c}));
    EXPECT_EQ(channelStates[0].basePeriod, c);
}

TEST_F(Effects, TonePortamentoStopsExactlyAtItsTarget) {
    const struct {
        const char* from;
        const char* to;
        uint32_t step;
    } cases[] = {
        {"C-4", "D-4", 4 * 0x20},        // rising pitch: 4 x param per tick
        {"D-4", "C-4", 4 * (0x20 + 1)},  // falling pitch: 4 x (param + 1)
    };
    for (const auto& c : cases) {
        play(std::string("pattern a\n00 | ") + c.from + " 01 .. ...\n01 | " + c.to +
             " .. .. G20\n02 | --- .. .. G00\n03 | --- .. .. G00\nend\norder a\n");
        // Rows 1 to 3 slide on ticks 1 to 5, with G00 repeating the last parameter, so p[7] holds
        // the first step. Higher pitch means a smaller period.
        const std::vector<uint32_t> p = periods(24);
        const uint32_t start = p[0];
        const uint32_t target = c.to[0] == 'C' ? periodOf(4, 0) : periodOf(4, 2);
        EXPECT_EQ(p[6], start) << c.from << ": the note is not restarted, tick 0 keeps it";
        const int32_t firstStep = static_cast<int32_t>(p[7]) - static_cast<int32_t>(start);
        EXPECT_EQ(static_cast<uint32_t>(std::abs(firstStep)), c.step) << c.from;
        EXPECT_EQ(p.back(), target) << c.from;
        for (uint32_t v : p) {
            EXPECT_TRUE(target < start ? v >= target : v <= target) << c.from << " passed " << v;
        }
        EXPECT_EQ(channelStates[0].basePeriod, target);
    }
}

TEST_F(Effects, TonePortamentoWithANoteAndInstrumentSetsTheVolumeButDoesNotRestart) {
    play("pattern a\n00 | C-4 02 .. ...\n01 | D-4 01 .. G10\nend\norder a\n");
    EXPECT_EQ(startTicks(12), (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].volume, 64);                             // instrument 1's
    EXPECT_EQ(channelStates[0].sampleStart, instrumentSlots[0].start);  // and its sample
    EXPECT_EQ(channelStates[0].portaTarget, periodOf(4, 2));
}

TEST_F(Effects, CombinedPortamentoSlideGoesToTheNoteOfItsRowAndSlidesTheVolume) {
    // L takes its parameter for the volume slide, and the row's E-4 replaces D-4 as the target of
    // the running portamento. The volume goes from 40 to 30 in row 2.
    play("pattern a\n00 | C-4 01 40 ...\n01 | D-4 .. .. G08\n02 | E-4 .. .. L02\nend\norder a\n");
    const std::vector<int> starts = startTicks(18);
    EXPECT_EQ(starts, (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].portaTarget, periodOf(4, 4));
    EXPECT_EQ(channelStates[0].volume, 40 - 5 * 2);  // -2 on each tick but the first
}

TEST_F(Effects, VolumeSlideForms) {
    const struct {
        const char* effect;
        std::vector<int> volumes;  // ticks 0..5 from volume 32
    } cases[] = {
        {"DFF", {64, 64, 64, 64, 64, 64}},  // 64 on every tick
        {"D03", {32, 29, 26, 23, 20, 17}},  // down on ticks 1..5
        {"D30", {32, 35, 38, 41, 44, 47}},  // up on ticks 1..5
        {"DF2", {30, 30, 30, 30, 30, 30}},  // fine down on tick 0
        {"D2F", {34, 34, 34, 34, 34, 34}},  // fine up on tick 0
        {"D23", {32, 32, 32, 32, 32, 32}},  // both nibbles: nothing
        {"D0F", {32, 17, 2, 0, 0, 0}},      // stops at 0
    };
    // DF2 and D2F are fine slides, done once on tick 0, but D0F is an ordinary slide by 15: 32 to
    // 17 to 2, then held at 0. DFF is neither and sets the maximum at once.
    for (const auto& c : cases) {
        play(std::string("pattern a\n00 | C-4 01 32 ") + c.effect + "\nend\norder a\n");
        EXPECT_EQ(volumes(6), c.volumes) << c.effect;
    }
}

TEST_F(Effects, VolumeSlideMemoryIsPerChannel) {
    play(
        "pattern a\n00 | C-4 01 32 D02 | C-4 01 32 D30\n01 | --- .. .. D00 | --- .. .. D00\n"
        "end\norder a\n",
        2);
    ticks(12);
    EXPECT_EQ(channelStates[0].volume, 32 - 2 * 10);
    EXPECT_EQ(channelStates[1].volume, 32 + 3 * 10);
}

TEST_F(Effects, TremorSoundsXPlusOneTicksAndSilencesYPlusOneAcrossRows) {
    play("pattern a\n00 | C-4 01 .. I21\n01 | --- .. .. I00\nend\norder a\n");
    // x = 2 and y = 1 give three ticks on and two off. This cycle of five runs across the six-tick
    // row, so tick 6 is the second sounding tick of a new cycle, not its first.
    EXPECT_EQ(volumes(12), (std::vector<int>{64, 64, 64, 0, 0, 64, 64, 64, 0, 0, 64, 64}));
    EXPECT_EQ(channelStates[0].baseVolume, 64);
}

TEST_F(Effects, RetriggerRestartsEveryYTicksAndScalesTheVolume) {
    play("pattern a\n00 | C-4 01 .. Q63\n01 | --- .. .. Q00\nend\norder a\n");
    std::vector<int> starts, levels;
    for (int tick = 0; tick < 12; ++tick) {
        const size_t before = record.silenced.size();
        musicTick();
        // The low digit 3 restarts the note every third tick, also across the row. The volume is
        // scaled on each restart but not on the note's own start: 64 x 10 / 16 = 40, then 25, then
        // 15 with the fraction dropped.
        if (record.silenced.size() > before) {
            starts.push_back(tick);
            levels.push_back(channelStates[0].volume);
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(levels, (std::vector<int>{64, 40, 25, 15}));  // x 10 / 16 each time
}

TEST_F(Effects, RetriggerAddsAndClamps) {
    play("pattern a\n00 | C-4 01 62 QD1\nend\norder a\n");
    EXPECT_EQ(volumes(4), (std::vector<int>{62, 64, 64, 64}));
}

TEST_F(Effects, NoteDelayAndNoteCut) {
    play("pattern a\n00 | C-4 01 .. SD3\n01 | C-4 01 .. SC2\nend\norder a\n");
    EXPECT_EQ(startTicks(6), (std::vector<int>{3}));
    EXPECT_EQ(volumes(4), (std::vector<int>{64, 64, 0, 0}));
}

TEST_F(Effects, GlissandoSlidesInSemitones) {
    play("pattern a\n00 | C-4 01 .. S11\n01 | --- .. .. F01\n02 | --- .. .. E02\nend\norder a\n");
    // Row 0 switches glissando on. From then on a parameter counts semitones per tick: F01 climbs
    // five on ticks 1 to 5 to F-4, and E02 drops ten to G-3.
    ticks(6);
    const std::vector<uint32_t> up = periods(6);
    EXPECT_EQ(up[0], periodOf(4, 0));
    EXPECT_EQ(up[1], periodOf(4, 1));
    EXPECT_EQ(up[5], periodOf(4, 5));
    const std::vector<uint32_t> down = periods(6);
    EXPECT_EQ(down[1], periodOf(4, 3));
    EXPECT_EQ(down[5], periodOf(3, 7));  // F-4 - 10 semitones
}

TEST_F(Effects, PortamentoUpAndDownFormsAndLimits) {
    const struct {
        const char* note;
        const char* effect;
        int32_t change;  // period after one row minus the note's period
    } cases[] = {
        {"C-4", "F02", -5 * 8},     // ticks 1..5, 4 x param each
        {"C-4", "E02", +5 * 8},     //
        {"C-4", "FF3", -12},        // fine: tick 0 only, 4 x y
        {"C-4", "EE3", +3},         // extra fine: y
        {"C-7", "FDF", 113 - 214},  // stops at the period limit 113
    };
    for (const auto& c : cases) {
        play(std::string("pattern a\n00 | ") + c.note + " 01 .. " + c.effect + "\nend\norder a\n");
        // The octave digit times 12 is enough as an index because all the cases use a C.
        const uint32_t start = periodTable[(c.note[2] - '0') * 12];
        ticks(6);
        EXPECT_EQ(static_cast<int32_t>(channelStates[0].period) - static_cast<int32_t>(start),
                  c.change)
            << c.effect;
        // Unlike vibrato, a portamento moves the base period along, so the new pitch is kept. FDF
        // asks for 4 x 223 = 892 in one tick and stops at 113.
        EXPECT_EQ(channelStates[0].basePeriod, channelStates[0].period) << c.effect;
    }
}

TEST_F(Effects, TremoloLeavesTheBaseVolume) {
    play("pattern a\n00 | C-4 01 32 R48\nend\norder a\n");
    // baseVolume + (sine entry x 8) >> 7: 0, 50, 98, 142 -> 0, 3, 6, 8
    EXPECT_EQ(volumes(4), (std::vector<int>{32, 35, 38, 40}));
    EXPECT_EQ(channelStates[0].baseVolume, 32);
}

TEST_F(Effects, GlobalVolumeAndSampleOffset) {
    play("pattern a\n00 | C-4 01 64 V20 | C-4 02 .. O02\nend\norder a\n", 2);
    ticks(1);
    // 64 x 32 x 255 >> 14 = 31 on the Gravis table.
    EXPECT_EQ(channelStates[0].outputVolume, gusVolumeTable[31]);
    // The V20 on channel 0 already applies to channel 1 on the same tick: 48 x 32 x 255 >> 14 =
    // 23.
    EXPECT_EQ(channelStates[1].outputVolume, gusVolumeTable[(48 * 32 * 255) >> 14]);
    // Sample positions have nine fraction bits, hence the 512; O02 skips 2 x 256 bytes.
    EXPECT_EQ(channelStates[1].sampleStart, instrumentSlots[1].start + 2 * 256 * 512);
}

TEST_F(Effects, SetSpeedAndSpeedZero) {
    play("pattern a\n00 | C-4 01 .. A03\n01 | C-4 01 .. A00\n02 | C-4 01 .. ...\nend\norder a\n");
    ticks(3);
    EXPECT_EQ(sequencer.rowInPattern, 0);
    ticks(1);
    EXPECT_EQ(sequencer.rowInPattern, 1);  // row 0 lasted 3 ticks
    // One tick of row 1 has been played, so these 255 complete its 256 ticks and the next one
    // reads row 2.
    ticks(255);
    EXPECT_EQ(sequencer.rowInPattern, 1);
    ticks(1);
    EXPECT_EQ(sequencer.rowInPattern, 2);  // speed 0: 256 ticks
}

// Tick 255 of a 256-tick row is not a note start for channels without one (FFh means none).
TEST_F(Effects, ASpeedZeroRowStartsOnlyItsOwnNotes) {
    play("pattern a\n00 | C-4 01 .. ...\n01 | --- .. .. A00\n02 | --- .. .. ...\nend\norder a\n");
    // Six ticks of row 0, 256 of row 1 and the first of row 2, so both row changes around the long
    // row are covered.
    EXPECT_EQ(startTicks(6 + 257), (std::vector<int>{0}));
}

TEST_F(Effects, PatternDelayPlaysTheRowAgainWithItsNotes) {
    play("pattern a\n00 | C-4 01 .. SE2\n01 | --- .. 10 ...\nend\norder a\n");
    EXPECT_EQ(startTicks(24), (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(channelStates[0].volume, 10);  // row 1 was read on tick 18
}

// Order handling: where the row after a break or jump, or at a pattern's end, is read.
TEST_F(Effects, JumpsBreaksAndTheOrderList) {
    const char patterns[] =
        "pattern b\n09 | C-5 01 .. ...\n10 | D-5 01 .. ...\nend\n"
        "pattern c\n00 | E-5 01 .. ...\nend\n";
    // C10 reads its digits as decimal, giving row 10 and not 16; row 70 is beyond the 64 rows and
    // becomes 0. Where the row read is empty, the C-4 of pattern j keeps sounding.
    const struct {
        const char* name;
        const char* effect;  // on row 0 of pattern j, the first entry
        const char* order;   // after j
        uint16_t entry;      // the order entry and row of the next row read, and its note
        uint8_t row;
        int octave, semitone;
    } cases[] = {
        {"break 10 (decimal digits)", "C10", "b c", 1, 10, 5, 2},
        {"break 0", "C00", "b c", 1, 0, 4, 0},
        {"break past the pattern's rows", "C70", "b c", 1, 0, 4, 0},
        {"jump", "B02", "b c", 2, 0, 5, 4},
        {"jump over a skip marker", "B01", "skip c", 2, 0, 5, 4},
        // Back at entry 0, whose row jumps again on its tick 0.
        {"jump past the list", "B09", "b c", 8, 63, 4, 0},
    };
    for (const auto& c : cases) {
        play(std::string("pattern j\n00 | C-4 01 .. ") + c.effect + "\nend\n" + patterns +
             "order j " + c.order + "\n");
        // Six ticks finish row 0 and the seventh reads the row the jump leads to. In the B09 case
        // that is entry 0 again, whose jump at once leaves the position just before entry 9: entry
        // 8, row 63.
        ticks(7);
        EXPECT_EQ(sequencer.orderCursor, c.entry) << c.name;
        EXPECT_EQ(sequencer.rowInPattern, c.row) << c.name;
        EXPECT_EQ(channelStates[0].period, periodOf(c.octave, c.semitone)) << c.name;
    }
}

TEST_F(Effects, FirstOfSeveralJumpsOnARowWins) {
    play(
        "pattern j\n00 | C-4 01 .. B02 | --- .. .. C05\nend\n"
        "pattern b\n00 | D-4 01 .. ...\nend\npattern c\n00 | E-4 01 .. ...\nend\n"
        "order j b c\n",
        2);
    ticks(7);
    // B02 on channel 0 decides. If the later C05 won, the position would be entry 1, row 5.
    EXPECT_EQ(sequencer.orderCursor, 2);
    EXPECT_EQ(sequencer.rowInPattern, 0);
}

TEST_F(Effects, AfterTheEndMarkerTheSongStartsAgain) {
    play(
        "pattern a\n00 | C-4 01 .. ...\nend\npattern b\n00 | D-4 01 .. ...\nend\n"
        "order a skip b\n");
    ticks(64 * 6 + 1);
    EXPECT_EQ(sequencer.orderCursor, 2);  // b, over the skip marker
    ticks(64 * 6);
    EXPECT_EQ(sequencer.orderCursor, 0);
    EXPECT_EQ(sequencer.rowInPattern, 0);
    EXPECT_EQ(channelStates[0].period, periodOf(4, 0));
}

TEST_F(Effects, NotesInstrumentsAndTheirAbsence) {
    play(
        "pattern a\n"
        "00 | --- .. 40 ...\n"  // a volume on a channel that has not played: ignored
        "01 | C-5 02 .. ...\n"
        "02 | D-5 .. .. ...\n"  // a note without instrument restarts the sample at a new pitch
        "03 | +++ 01 .. ...\n"  // the last note with a new instrument
        "04 | === .. .. ...\n"  // note-off: the silent slot
        "end\norder a\n");
    // The ticks are split so that each startTicks(1) looks at a single tick: the first call sees
    // tick 1 of row 0. After four more ticks, each call falls on tick 0 of the next row.
    ticks(1);
    EXPECT_EQ(channelStates[0].volume, notPlayedVolume);
    EXPECT_EQ(startTicks(1), (std::vector<int>{}));
    ticks(4);
    EXPECT_EQ(startTicks(1), (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].volume, 48);
    ticks(5);
    EXPECT_EQ(startTicks(1), (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].period, periodOf(5, 2));
    EXPECT_EQ(channelStates[0].volume, 48);
    EXPECT_EQ(channelStates[0].pitchFactor, instrumentSlots[1].pitchFactor);
    ticks(5);
    EXPECT_EQ(startTicks(1), (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].period, periodOf(5, 2));
    EXPECT_EQ(channelStates[0].volume, 64);
    EXPECT_EQ(channelStates[0].looped, 1);
    ticks(5);
    // A note-off counts as a start too: it plays the silent block, which begins at byte 32, with
    // pitch factor 0.
    EXPECT_EQ(startTicks(1), (std::vector<int>{0}));
    EXPECT_EQ(channelStates[0].volume, 0);
    EXPECT_EQ(channelStates[0].pitchFactor, 0u);
    EXPECT_EQ(channelStates[0].sampleStart, 32u * 512);
}

TEST_F(Effects, UnplayedPatternChannelsAreReadButSilent) {
    // Pattern channel 1 has no record (one channel plays); its entries go to the sink.
    std::vector<uint8_t> module = compile(
        "pattern a\n00 | C-4 01 .. ... | C-5 02 30 J47\n01 | D-4 01 .. ...\nend\norder a\n", 2);
    module[module_format::channelCountOffset] = 1;
    module[module_format::channelMapOffset + 2 + 1] = module_format::unplayedChannel;
    ASSERT_EQ(load(module), 0);
    // The seventh tick reads row 1, which yields D-4 only if the other channel's entry on row 0
    // was read to its full length.
    ticks(7);
    EXPECT_EQ(channelStates[0].period, periodOf(4, 2));
    EXPECT_EQ(channelStates[1].volume, notPlayedVolume);
    EXPECT_EQ(sinkChannel.volume, 30);
    EXPECT_EQ(record.silenced, (std::vector<uint32_t>{0, 0}));
}

// The synthesis effects write a rewritten waveform over the first 256 bytes of the sample.
class Synthesis : public Effects {
  protected:
    std::vector<int8_t> written(bool soundBlaster) const {
        const uint8_t* from = soundBlaster ? musicRegions.sampleRegion + 64 : &record.dram[64];
        return std::vector<int8_t>(from, from + 256);
    }
    std::vector<int8_t> source(int waveform) const {
        const int8_t* w = waveformBank() + waveform * 256;
        return std::vector<int8_t>(w, w + 256);
    }
};

TEST_F(Synthesis, StretchGainAndWaveformRules) {
    struct Case {
        const char* name;
        const char* rows;
        int waveform;
        std::vector<int8_t> (*expected)(const std::vector<int8_t>& source);
    };
    // M picks the bank waveform from the parameter divided by 4: 30h / 4 = 12, FCh / 4 = 63.
    const Case cases[] = {
        {"waveform 30h is bank waveform 12", "00 | C-4 01 .. M30\n", 12,
         [](const std::vector<int8_t>& s) { return s; }},
        {"stretch 1: every second byte, then silence", "00 | C-4 01 .. M20\n01 | --- .. .. N01\n",
         8,
         [](const std::vector<int8_t>& s) {
             std::vector<int8_t> out(256, 0);
             for (int n = 0; n < 128; ++n) {
                 // A stretch of p steps p + 1 bytes through the source: index 254 is read for n =
                 // 127, and the second half stays silent. FFh gives 256, which acts as 0 and
                 // repeats one byte.
                 out[n] = s[2 * n];
             }
             return out;
         }},
        {"stretch FFh repeats the first byte", "00 | C-4 01 .. M40\n01 | --- .. .. NFF\n", 16,
         [](const std::vector<int8_t>& s) { return std::vector<int8_t>(256, s[0]); }},
        {"gain 1 doubles, wrapping", "00 | C-4 01 .. MFC\n01 | --- .. .. P01\n", 63,
         [](const std::vector<int8_t>& s) {
             std::vector<int8_t> out(256);
             for (int n = 0; n < 256; ++n) {
                 // Gain p multiplies by p + 1 and keeps the low eight bits: 100 becomes 200,
                 // stored as -56. FFh multiplies by 256, which leaves 0.
                 out[n] = static_cast<int8_t>(static_cast<uint8_t>(s[n] * 2));
             }
             return out;
         }},
        {"gain FFh is silence", "00 | C-4 01 .. P00\n01 | --- .. .. PFF\n", 0,
         [](const std::vector<int8_t>&) { return std::vector<int8_t>(256, 0); }},
    };
    for (const bool soundBlaster : {false, true}) {
        for (const Case& c : cases) {
            ASSERT_EQ(
                load(compile(std::string("pattern a\n") + c.rows + "end\norder a\n"), soundBlaster),
                0);
            // Both rows run to their end. Each tick starts again from the bank waveform: if it
            // worked on its last output, six ticks of gain 1 would multiply by 64.
            ticks(12);
            EXPECT_EQ(written(soundBlaster), c.expected(source(c.waveform)))
                << c.name << (soundBlaster ? " (SoundBlaster)" : " (Gravis)");
        }
    }
    EXPECT_EQ(source(0)[0], 0);
}

TEST_F(Synthesis, RunsOnEveryTickOfItsRowOnly) {
    play("pattern a\n00 | C-4 01 .. P00\n01 | C-4 01 .. ...\nend\norder a\n");
    ticks(6);
    EXPECT_EQ(record.pokes, 32u + 6 * 256);  // the silent block, then 256 bytes per tick
    ticks(6);
    EXPECT_EQ(record.pokes, 32u + 6 * 256);
}

}  // namespace
}  // namespace music_test
