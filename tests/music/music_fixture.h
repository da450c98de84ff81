// A machine with a data space and the sine table, a recording sound driver, and tiny modules
// written as score text and compiled.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "music/delta_code.h"
#include "music/init_music.h"
#include "music/module_format.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_driver.h"
#include "pc/machine.h"
#include "tools/modulec/modulec.h"

namespace music_test {

// What the music system asked of the driver.
struct DriverRecord {
    // One megabyte filled with 0xAA, so a test can tell bytes the load wrote from those it left
    // alone.
    std::vector<uint8_t> dram = std::vector<uint8_t>(1 << 20, 0xAA);  // the card's memory
    uint32_t pokes = 0;
    struct Upload {
        uint32_t address, length;
        bool soundBlaster;
    };
    std::vector<Upload> uploads;
    std::vector<uint32_t> silenced;  // voices, in call order
    uint32_t updates = 0, starts = 0, inits = 0, linearVolumes = 0, sbStarts = 0, sbStops = 0;
};
// A global, because the driver's lambdas capture nothing. It outlives each test, so SetUp resets
// it.
inline DriverRecord record;

inline void decodeInto(uint8_t* to, const uint8_t* data, uint32_t length) {
    decodeDeltaSamples(data, length, [to](uint32_t i, uint8_t v) { to[i] = v; });
}

// Stands in for the sound hardware. Uploads are decoded as well as logged, so tests can check the
// resulting sample bytes and not just the calls.
inline const SoundDriver recordingDriver = {
    .gusInit = [] { ++record.inits; },
    .gusPokeDram =
        [](uint32_t address, uint8_t value) {
            ++record.pokes;
            // The mask keeps the address within the 1 << 20 bytes of dram.
            record.dram[address & 0xFFFFF] = value;
        },
    .gusUploadSample =
        [](const uint8_t* data, uint32_t address, uint32_t length) {
            record.uploads.push_back({address, length, false});
            decodeInto(record.dram.data() + address, data, length);
        },
    .gusStartVoices = [] { ++record.starts; },
    .gusSilenceVoice = [](uint32_t voice) { record.silenced.push_back(voice); },
    .gusUpdateVoices = [] { ++record.updates; },
    .sbStoreSample =
        [](const uint8_t* data, uint32_t address, uint32_t length) {
            record.uploads.push_back({address, length, true});
            // Samples go into the sample region instead of dram, so musicRegions.sampleRegion must
            // be set before this is called.
            decodeInto(musicRegions.sampleRegion + address, data, length);
        },
    .sbLinearVolumes =
        [] {
            ++record.linearVolumes;
            for (int i = 0; i < 64; ++i) {
                // An identity table: output volumes on this path are the plain indices 0 to 63.
                volumeTable[i] = static_cast<uint8_t>(i);
            }
        },
    .sbStart = [] { ++record.sbStarts; },
    .sbStop = [] { ++record.sbStops; },
};

// Instrument 1: a looped 256-byte sine at volume 64; 2: a one-shot of 100 bytes at volume 48.
inline const char scoreHeader[] =
    "instrument 1 wave kind=cycle harmonics=1 volume=64\n"
    "instrument 2 hit kind=noise length=100 volume=48\n";

// Puts the channel count, the pans and the two instruments in front of body, so a test writes only
// patterns and an order list. Pans alternate by channel: two channels give "pan 3 12". A score
// error is thrown by the compiler.
inline std::vector<uint8_t> compile(const std::string& body, int channels = 1) {
    std::string pans = "pan";
    for (int c = 0; c < channels; ++c) {
        pans += c % 2 ? " 12" : " 3";
    }
    const std::string text =
        "channels " + std::to_string(channels) + "\n" + pans + "\n" + scoreHeader + body;
    return modulec::buildModule(modulec::parseScore(text, "test.score"));
}

class MusicTest : public testing::Test {
  protected:
    void SetUp() override {
        flatDataSpace = machine.dataSpace();
        buildSineTable();
        // Must precede each load, or counts from an earlier test would add up.
        record = DriverRecord{};
        soundDriver = &recordingDriver;
        // One bank is what these small modules ask for; a test that needs a failed load raises the
        // module's demand instead.
        sampleMemoryBanks = 1;
        setMasterVolume(255);
    }
    void TearDown() override {
        soundDriver = nullptr;
        sampleMemoryBanks = 0;
        // Clears the loaded flag and the region pointers, which would otherwise carry over to the
        // next test, whose machine is a new one.
        musicRegions = {};
    }

    // Copies the module into the data space first, since initMusic works on regions there. Returns
    // its status: 0 on success, 1 when sample memory is too small. The last argument selects the
    // Sound Blaster path.
    uint8_t load(const std::vector<uint8_t>& module, bool soundBlaster = false) {
        std::memcpy(regionAt<uint8_t>(region::moduleCopy), module.data(), module.size());
        return initMusic(regionAt<uint8_t>(region::moduleCopy),
                         regionAt<uint8_t>(region::patternRegion),
                         regionAt<uint8_t>(region::sampleRegion), 0, 0, soundBlaster ? 1 : 0);
    }
    // Compiles and loads; fails the test when loading does not succeed.
    void play(const std::string& body, int channels = 1) {
        // A failed ASSERT returns from play only, so the calling test goes on after it.
        ASSERT_EQ(load(compile(body, channels)), 0);
    }

    // Runs music ticks on the Gravis path (note starts reach gusSilenceVoice).
    void ticks(int count) {
        for (int i = 0; i < count; ++i) {
            musicTick();
        }
    }

    platform::Machine machine;
};

// Twelve periods per octave: periodOf(4, 0) is periodTable[48], 1712.
inline uint32_t periodOf(int octave, int semitone) {
    return periodTable[octave * 12 + semitone];
}

}  // namespace music_test
