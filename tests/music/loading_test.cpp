// initMusic: what it builds and stores, in which order, and what it leaves when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>
#include "music_fixture.h"

#include "data/embedded.h"
#include "intro/timeline.h"
#include "pc/console.h"

namespace music_test {
namespace {

using Loading = MusicTest;

// The score shared by most Loading tests. The order line has seven entries and the end marker
// makes eight. Pattern a comes back after b and again at the end, so entries can be checked for
// sharing one copy. Pattern b needs two channels, hence compile(threePatterns, 2).
const char threePatterns[] =
    "pattern a\n00 | C-4 01 .. ...\nend\n"
    "pattern b\n00 | D-4 02 .. ... | E-4 01 .. ...\nend\n"
    "pattern c\nend\n"
    "order a b a skip b c a\n";

// Entries hold byte offsets into the pattern region, so two entries that play the same pattern
// must hold the same offset. The order a b a skip b c a puts a at entries 0, 2 and 6, b at 1 and
// 4, c at 5, and the end marker at 7.
TEST_F(Loading, OneCopyOfEachDistinctPatternInOrderOfFirstUse) {
    const std::vector<uint8_t> module = compile(threePatterns, 2);
    ASSERT_EQ(load(module), 0);
    ASSERT_EQ(orderTable.count, 8u);
    const uint32_t* e = orderTable.entries;
    EXPECT_EQ(e[0], 0u);
    EXPECT_EQ(e[2], e[0]);
    EXPECT_EQ(e[6], e[0]);
    EXPECT_EQ(e[3], module_format::skipMarker);
    EXPECT_EQ(e[4], e[1]);
    EXPECT_EQ(e[7], module_format::endMarker);
    // a: 1 entry + 64 row ends = 3 + 1 + 63 bytes; b follows directly, then c.
    EXPECT_EQ(e[1], 67u);
    // Pattern b has two cells of 3 bytes and 64 row ends, 70 bytes, so c starts at 67 + 70 = 137.
    EXPECT_EQ(e[5], 67u + 70);
    // The copies are the module's rows.
    const uint8_t* list = module.data() + module_format::orderListOffset(2);
    // The module's own order list holds 4-byte module offsets, so list + 4 is the second entry,
    // pattern b.
    const uint32_t b = module_format::readLe32(list + 4);
    // A block in the module begins with a 2-byte length that counts itself. The copy in the
    // pattern region drops that word, so the comparison starts at b + 2 and runs for the length
    // less 2.
    EXPECT_EQ(0, std::memcmp(musicRegions.patternRegion + e[1], module.data() + b + 2,
                             module_format::readLe16(module.data() + b) - 2u));
}

TEST_F(Loading, SlotsChannelMapAndRecords) {
    std::vector<uint8_t> module = compile(threePatterns, 2);
    // Pattern channel 5 played by record 7 at pan 9; the rest of the map unplayed.
    module[module_format::channelMapOffset + 2 * 5] = 9;
    // A map entry is two bytes, the pan first and then the record number.
    module[module_format::channelMapOffset + 2 * 5 + 1] = 7;
    ASSERT_EQ(load(module), 0);

    // Slot positions are sample addresses times 512, leaving nine fractional bits. The first
    // sample lies at 64 and is 256 bytes long, so the second starts at 320.
    EXPECT_EQ(instrumentSlots[0].start, 64u * 512);
    EXPECT_EQ(instrumentSlots[0].looped, 1);
    EXPECT_EQ(instrumentSlots[0].volume, 64);
    EXPECT_EQ(instrumentSlots[1].start, 320u * 512);
    EXPECT_EQ(instrumentSlots[1].looped, 0);
    EXPECT_EQ(instrumentSlots[1].volume, 48);
    // Slots without an instrument, and the note-off slot, play the silent byte at address 32: 32 x
    // 512 = 0x4000, and the last position before address 33 is 33 x 512 - 1 = 0x41FF. Slot numbers
    // count from 1, hence the index slot - 1.
    for (uint32_t slot : {3u, noteOffSlot, 128u}) {
        const InstrumentSlot& s = instrumentSlots[slot - 1];
        EXPECT_EQ(s.start, 0x4000u) << slot;
        EXPECT_EQ(s.loopStart, 0x4000u) << slot;
        EXPECT_EQ(s.end, 0x41FFu) << slot;
        EXPECT_EQ(s.pitchFactor, 0u) << slot;
        EXPECT_EQ(s.volume, 0) << slot;
        EXPECT_EQ(s.looped, 0) << slot;
    }

    EXPECT_EQ(channelMap[0], &channelStates[0]);
    EXPECT_EQ(channelMap[1], &channelStates[1]);
    EXPECT_EQ(channelMap[5], &channelStates[7]);
    // Unplayed pattern channels share sinkChannel, so their entries still point at a valid record.
    for (uint32_t c : {2u, 4u, 31u}) {
        EXPECT_EQ(channelMap[c], &sinkChannel) << c;
    }
    EXPECT_EQ(channelStates[0].pan, 3);
    EXPECT_EQ(channelStates[1].pan, 12);
    EXPECT_EQ(channelStates[7].pan, 9);
    EXPECT_EQ(channelStates[2].pan, 0xFF);  // no map entry names it
    for (const ChannelState& r : channelStates) {
        EXPECT_EQ(r.volume, notPlayedVolume);
    }
    // The edited map entry for channel 5 does not raise the channel count, which stays at the two
    // the score declares.
    EXPECT_EQ(sequencer.channelCount, 2u);
    EXPECT_EQ(sequencer.tempo, 125);
    EXPECT_EQ(sequencer.speed, 6);
    EXPECT_EQ(sequencer.globalVolume, 64);
    EXPECT_EQ(sequencer.panEnabled, 1);
    EXPECT_EQ(sequencer.masterVolume, 255);
}

// Runs both output paths over the same module. The Gravis path ends up in the recorded card
// memory, the Sound Blaster path in the sample region.
TEST_F(Loading, StoresSilenceAndSamplesThroughTheDriverOfItsPath) {
    for (const bool soundBlaster : {false, true}) {
        record = DriverRecord{};
        // Fills the region with a non-zero byte, as the fresh DriverRecord does for the card
        // memory, so zeros found later must have been written by the load.
        std::memset(regionAt<uint8_t>(region::sampleRegion), 0xAA, region::musicRegionSize);
        ASSERT_EQ(load(compile(threePatterns, 2), soundBlaster), 0);
        const uint8_t* memory = soundBlaster ? musicRegions.sampleRegion : record.dram.data();
        for (uint32_t a = 32; a < 64; ++a) {
            EXPECT_EQ(memory[a], 0) << a;
        }
        EXPECT_EQ(memory[31], 0xAA);  // addresses 0..31 are not used
        ASSERT_EQ(record.uploads.size(), 2u);
        EXPECT_EQ(record.uploads[0].address, 64u);
        EXPECT_EQ(record.uploads[0].length, 256u);
        EXPECT_EQ(record.uploads[1].address, 320u);
        EXPECT_EQ(record.uploads[1].length, 100u);
        EXPECT_EQ(record.uploads[0].soundBlaster, soundBlaster);
        EXPECT_EQ(memory[64], 0);  // the sine starts at 0, peaks a quarter on
        EXPECT_EQ(static_cast<int8_t>(memory[64 + 64]), 120);
        // One poke for each silent address from 32 to 63 on the Gravis path; the other path writes
        // its silence without the driver's poke.
        EXPECT_EQ(record.pokes, soundBlaster ? 0u : 32u);
        EXPECT_EQ(record.starts, soundBlaster ? 0u : 1u);
        EXPECT_EQ(record.linearVolumes, soundBlaster ? 1u : 0u);
        // The recording driver fills a linear table on the Sound Blaster path, so entry 63 is 63;
        // the Gravis table holds 0xDF there.
        EXPECT_EQ(volumeTable[63], soundBlaster ? 63 : 0xDF);
    }
}

// The bank check has to come before any change of state. The volume 17 is a marker that a partial
// load would overwrite, and the driver counts and the console show that nothing else was started.
TEST_F(Loading, TooLittleSampleMemoryChangesNothing) {
    std::vector<uint8_t> module = compile(threePatterns, 2);
    module[module_format::requiredBanksOffset] = 2;
    channelStates[0].volume = 17;
    const std::string consoleBefore = machine.console().output();
    EXPECT_EQ(load(module), 1);
    EXPECT_EQ(channelStates[0].volume, 17);
    EXPECT_EQ(record.pokes + record.uploads.size() + record.starts, 0u);
    EXPECT_EQ(machine.console().output(), consoleBefore);
    EXPECT_EQ(musicRegions.loaded, 0);
    // Exactly as many banks as the module asks for is enough, so the same module now loads.
    sampleMemoryBanks = 2;
    EXPECT_EQ(load(module), 0);
}

TEST_F(Loading, PrintsEightNoteMarksWhileBuildingTheBank) {
    ASSERT_EQ(load(compile(threePatterns, 2)), 0);
    std::string marks;
    for (int i = 0; i < 8; ++i) {
        marks += "\u266B";
    }
    // Compares the whole console output, so any other text printed by the load fails too.
    EXPECT_EQ(machine.console().output(), marks);
}

TEST_F(Loading, TablesAndTheWaveformBank) {
    ASSERT_EQ(load(compile(threePatterns, 2)), 0);
    EXPECT_EQ(periodTable[0], 27392u);
    EXPECT_EQ(periodTable[4 * 12], 1712u);
    EXPECT_EQ(periodTable[5 * 12], 856u);
    // Entry 95 is octave 7, semitone 11. Each octave halves the period, so 14512 >> 7 = 113.
    EXPECT_EQ(periodTable[95], 14512u >> 7);

    const std::vector<int16_t> sine(modWaveforms[0], modWaveforms[0] + 64);
    EXPECT_EQ(std::vector<int16_t>(sine.begin(), sine.begin() + 17),
              (std::vector<int16_t>{0, 25, 50, 74, 98, 120, 142, 162, 180, 197, 212, 225, 236, 244,
                                    250, 254, 255}));
    EXPECT_EQ(sine[32], 0);
    EXPECT_EQ(sine[48], -255);
    // The two ends fit a ramp that rises by 8 per entry: -256 + 63 x 8 = 248.
    EXPECT_EQ(modWaveforms[1][0], -256);
    EXPECT_EQ(modWaveforms[1][63], 248);
    EXPECT_EQ(modWaveforms[2][31], 127);
    EXPECT_EQ(modWaveforms[2][32], -127);
    EXPECT_EQ(std::vector<int16_t>(modWaveforms[3], modWaveforms[3] + 12),
              (std::vector<int16_t>{0, -32, 83, -62, 5, -40, 70, -81, 16, -58, 64, -86}));
    // The fourth waveform changes sign at every step: odd entries are negative, even ones are not.
    for (int k = 1; k < 64; ++k) {
        EXPECT_EQ(modWaveforms[3][k] < 0, k % 2 == 1) << k;
    }

    const int8_t* bank = waveformBank();
    EXPECT_EQ(std::vector<int8_t>(bank, bank + 8), (std::vector<int8_t>{0, 1, 3, 4, 6, 7, 9, 10}));
    EXPECT_EQ(*std::max_element(bank, bank + 256), 62);
    EXPECT_EQ(*std::min_element(bank, bank + 256), -62);
    // The bank is 256 waveforms of 256 bytes each, so this is the last one.
    const int8_t* last = bank + 255 * 256;
    EXPECT_EQ(std::vector<int8_t>(last, last + 8),
              (std::vector<int8_t>{0, 43, 75, 87, 79, 56, 29, 8}));
    for (int i = 0; i < 256 * 256; ++i) {
        // ASSERT rather than EXPECT, so a broken bank reports its first bad byte and not
        // thousands.
        ASSERT_LE(std::abs(bank[i]), 124) << i;
    }
    EXPECT_EQ(sequencer.vibratoWaveform, modWaveforms[0]);
    EXPECT_EQ(sequencer.timerHook, nullptr);
}

// Loading leaves the sequencer at the end of an imaginary row 63 with both countdowns at 1. The
// first tick therefore runs them out, moves to order entry 0 and plays its row 0 at once.
TEST_F(Loading, FirstTickPlaysRowZeroOfTheFirstEntry) {
    ASSERT_EQ(load(compile(threePatterns, 2)), 0);
    EXPECT_EQ(sequencer.rowInPattern, 63);
    EXPECT_EQ(sequencer.speedCounter, 1);
    EXPECT_EQ(sequencer.interruptCountdown, 1);
    EXPECT_EQ(sequencer.patternDelay, -1);
    musicTick();
    EXPECT_EQ(sequencer.orderCursor, 0);
    EXPECT_EQ(sequencer.rowInPattern, 0);
    EXPECT_EQ(sequencer.tickInRow, 0);
    EXPECT_EQ(channelStates[0].period, 1712u);
    // Pattern a starts a note on channel 0 only, so just voice 0 is silenced.
    EXPECT_EQ(record.silenced, (std::vector<uint32_t>{0}));
}

TEST_F(Loading, MasterVolumeReachesOnlyChannelsThatPlayed) {
    ASSERT_EQ(load(compile(threePatterns, 2)), 0);
    musicTick();
    EXPECT_EQ(channelStates[0].outputVolume, 0xDF);  // 64 x 64 x 255 >> 14 = 63
    setMasterVolume(0);
    // With master volume 0 the product is 0. On this path that gives 0x98, not zero, which is how
    // the test tells a recomputed channel from an untouched one.
    EXPECT_EQ(channelStates[0].outputVolume, 0x98);
    EXPECT_EQ(channelStates[1].outputVolume, 0);  // not played: untouched
}

}  // namespace
}  // namespace music_test

namespace music_test {
namespace {

TEST(CopyModuleItem, CopiesTheModuleBehindItsTitleRecordAndNoMore) {
    std::vector<uint8_t> item(28 + 5, 0);
    // The title record is 28 bytes: 24 of title, then the module length as four bytes, low byte
    // first. The module follows it.
    item[24] = 5;
    for (int i = 0; i < 5; ++i) {
        item[28 + i] = static_cast<uint8_t>(i + 1);
    }
    const struct {
        const char* name;
        uint32_t claimedLength;
        uint32_t itemSize;
        uint32_t copied;
    } cases[] = {
        {"whole", 5, 33, 5},
        {"a length beyond the item", 900, 33, 5},
        {"an item shorter than its title record", 5, 20, 0},
    };
    for (const auto& c : cases) {
        // 900 does not fit one byte: it is stored as 0x84 and 0x03. The copy must then be cut to
        // the 33 - 28 = 5 bytes the item really has.
        item[24] = static_cast<uint8_t>(c.claimedLength);
        item[25] = static_cast<uint8_t>(c.claimedLength >> 8);
        std::vector<uint8_t> to(16, 0xEE);
        EXPECT_EQ(copyModuleItem(item.data(), c.itemSize, to.data()), c.copied) << c.name;
        EXPECT_EQ(to[c.copied], 0xEE) << c.name;
        if (c.copied > 0) {
            EXPECT_EQ(to[0], 1) << c.name;
            // The module bytes are 1, 2, 3 and so on, so the last one copied equals the number
            // copied.
            EXPECT_EQ(to[c.copied - 1], c.copied) << c.name;
        }
    }
}

// The embedded song as the show plays it: each part of the show begins on an order entry's
// first row, whatever breaks the patterns take.
TEST_F(MusicTest, TheEmbeddedSongMeetsThePartsOfTheShow) {
    uint8_t* module = regionAt<uint8_t>(region::moduleCopy);
    ASSERT_GT(copyModuleItem(embeddedItem(EmbeddedItemId::module),
                             embeddedItemSize(EmbeddedItemId::module), module),
              0u);
    ASSERT_EQ(initMusic(module, regionAt<uint8_t>(region::patternRegion),
                        regionAt<uint8_t>(region::sampleRegion), 0, 0, 0),
              0);
    EXPECT_EQ(sequencer.tempo, 125);
    // Part starts in timer ticks (the last origin is the show's end); a music tick is 16 of
    // them, a row 96.
    const std::vector<uint32_t> partStarts(std::begin(partOrigins), std::end(partOrigins) - 1);
    uint32_t musicTicks = 0;
    // Differs from every real entry, so the first tick is recorded as the start of entry 0.
    uint16_t previousEntry = beforeFirstOrder;
    std::vector<uint32_t> entryStarts;  // in rows
    for (; musicTicks < partLength::show / 16 + 1; ++musicTicks) {
        musicTick();
        // The 16 timer ticks per music tick and 96 per row hold only at tempo 125 and speed 6, so
        // a change of either would void the row numbers below.
        ASSERT_EQ(sequencer.tempo, 125);
        ASSERT_EQ(sequencer.speed, 6);
        // Compares order positions, not patterns, so a pattern played twice in a row still gives
        // two starts.
        if (sequencer.orderCursor != previousEntry) {
            EXPECT_EQ(sequencer.rowInPattern, 0) << "entry " << sequencer.orderCursor;
            EXPECT_EQ(musicTicks % 6, 0u);
            entryStarts.push_back(musicTicks / 6);
            previousEntry = sequencer.orderCursor;
        }
    }
    for (const uint32_t tick : partStarts) {
        // Rounds to the nearest row, since a part may begin between rows: tick 36,826 gives
        // (36,826 + 48) / 96 = 384, whose exact tick is 36,864.
        const uint32_t row = (tick + 48) / 96;
        EXPECT_NE(std::find(entryStarts.begin(), entryStarts.end(), row), entryStarts.end())
            << "no order entry begins at row " << row << " (tick " << tick << ")";
    }
}

}  // namespace
}  // namespace music_test
