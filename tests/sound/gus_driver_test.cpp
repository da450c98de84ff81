// The Gravis UltraSound driver at register level.
#include "music/gus_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "pc/machine.h"
#include "tests/sound/channels.h"
#include "tests/sound/port_trace.h"

namespace {

using testing::ElementsAreArray;

constexpr uint16_t base = 0x240;

class GusDriver : public testing::Test {
  protected:
    GusDriver() {
        machine.attach(trace, base, base + 0x0F);
        machine.attach(trace, base + 0x100, base + 0x107);
        machine.attach(trace, 0x300, 0x300);
        gusPort = base;
        gusDetect();
        trace.accesses.clear();
        soundtest::resetChannels(0);
    }

    // What the driver is expected to send, built in the same terms.
    struct Expect {
        std::vector<std::string> lines;
        void out(uint16_t offset, unsigned value) { add("out", offset, value, 2); }
        void outw(uint16_t offset, unsigned value) { add("outw", offset, value, 4); }
        void in(uint16_t offset, unsigned value) { add("in", offset, value, 2); }
        void reg8(unsigned reg, unsigned value) {
            out(0x103, reg);
            out(0x105, value);
        }
        void reg16(unsigned reg, unsigned value) {
            out(0x103, reg);
            outw(0x104, value);
        }
        void delay() {
            for (int i = 0; i < 7; ++i) {
                lines.push_back("in 300 00");
            }
        }
        // Stop the ramp, read the volume (current), ramp to target.
        void ramp(unsigned current, unsigned target) {
            reg8(0x0D, 0x03);
            out(0x103, 0x09);
            out(0x104, 0x00);
            out(0x103, 0x89);
            in(0x105, current);
            if (current == target) {
                return;
            }
            const bool up = target > current;
            reg8(0x07, up ? current : target);
            reg8(0x08, up ? target : current);
            reg8(0x06, 0x3F);
            reg8(0x0D, up ? 0x00 : 0x40);
        }
        void add(const char* kind, uint16_t offset, unsigned value, int digits) {
            char text[32];
            snprintf(text, sizeof text, "%s %03X %0*X", kind, base + offset, digits, value);
            lines.push_back(text);
        }
    };

    void answerCurrentVolume(uint8_t high) {
        trace.answer = [high](uint16_t port) -> uint8_t { return port == base + 0x105 ? high : 0; };
    }

    platform::Machine machine;
    soundtest::PortTrace trace;
};

TEST_F(GusDriver, NoteStartProgramsTheVoiceThenRampsToItsVolume) {
    // Instrument 3 of the module at C-5, starting on tick 2 of the row.
    sequencer.channelCount = 1;
    sequencer.tickInRow = 2;
    ChannelState& channel = channelStates[0];
    channel.volume = 64;
    channel.outputVolume = 0xDF;
    channel.pan = 3;
    channel.triggerTick = 2;
    channel.periodChanged = 1;
    channel.pitchFactor = 326157;
    channel.period = 856;
    channel.sampleStart = 576 * 512 + 0x100;
    channel.loopStart = 576 * 512;
    channel.sampleEnd = (576 + 4702 - 1) * 512 - 1;
    channel.looped = 0;
    answerCurrentVolume(0x4E);

    gusUpdateVoices();

    Expect e;
    e.out(0x102, 0);
    e.reg8(0x0C, 3);
    e.reg8(0x00, 0x03);
    e.delay();
    e.reg16(0x01, 381);
    e.reg16(0x0A, channel.sampleStart >> 16);
    e.reg16(0x0B, channel.sampleStart & 0xFFFF);
    e.delay();
    e.reg16(0x02, channel.loopStart >> 16);
    e.reg16(0x03, channel.loopStart & 0xFFFF);
    e.reg16(0x04, channel.sampleEnd >> 16);
    e.reg16(0x05, channel.sampleEnd & 0xFFFF);
    e.reg8(0x00, 0x03);
    e.reg8(0x00, 0x00);
    e.delay();
    e.ramp(0x4E, 0xDF);
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    EXPECT_EQ(channel.periodChanged, 0);
}

TEST_F(GusDriver, LoopedNoteAndPitchChangeWithoutANoteStart) {
    sequencer.channelCount = 2;
    sequencer.tickInRow = 1;
    // Record 0 has not played: no write at all, not even its pan.
    channelStates[0].pan = 12;
    // Record 1 plays on; its period changed on this tick.
    ChannelState& channel = channelStates[1];
    channel.volume = 40;
    channel.outputVolume = 0xC8;
    channel.pan = 12;
    channel.triggerTick = 0;
    channel.periodChanged = 1;
    channel.pitchFactor = 652314;
    channel.period = 1712;
    answerCurrentVolume(0xD0);

    gusUpdateVoices();

    Expect e;
    e.out(0x102, 1);
    e.reg8(0x0C, 12);
    e.ramp(0xD0, 0xC8);
    e.reg16(0x01, 652314 / 1712);
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    EXPECT_EQ(channel.periodChanged, 0);

    // The same record with a looped note start selects voice control 8.
    trace.accesses.clear();
    channel.triggerTick = 1;
    channel.looped = 1;
    gusUpdateVoices();
    const std::vector<std::string>& lines = trace.accesses;
    Expect looped;
    looped.reg8(0x00, 0x03);
    looped.reg8(0x00, 0x08);
    const auto at =
        std::search(lines.begin(), lines.end(), looped.lines.begin(), looped.lines.end());
    EXPECT_NE(at, lines.end());
}

// On tick 255 of a 256-tick row (speed 0) a record without a note start (FFh) plays on.
TEST_F(GusDriver, NoNoteStartOnTick255) {
    sequencer.channelCount = 1;
    sequencer.tickInRow = 255;
    ChannelState& channel = channelStates[0];
    channel.volume = 40;
    channel.outputVolume = 0xC8;
    channel.pan = 12;
    channel.triggerTick = noTriggerTick;
    answerCurrentVolume(0xC8);

    gusUpdateVoices();

    Expect e;
    e.out(0x102, 0);
    e.reg8(0x0C, 12);
    e.ramp(0xC8, 0xC8);
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
}

TEST_F(GusDriver, SilenceRampsTowardTheNearSilentLevel) {
    for (uint8_t current : {uint8_t{0x00}, uint8_t{0x4E}, uint8_t{0xDF}}) {
        SCOPED_TRACE(current);
        trace.accesses.clear();
        answerCurrentVolume(current);
        gusSilenceVoice(5);
        Expect e;
        e.out(0x102, 5);
        e.ramp(current, 0x4E);
        EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    }
}

TEST_F(GusDriver, ActiveVoicesFollowTheChannelCountWithAFloorOf14) {
    for (uint32_t channels : {1u, 8u, 14u, 20u, 32u}) {
        SCOPED_TRACE(channels);
        trace.accesses.clear();
        sequencer.channelCount = channels;
        gusStartVoices();
        Expect e;
        e.reg8(0x0E, 0xC0 | ((channels < 14 ? 14 : channels) - 1));
        const auto at = std::search(trace.accesses.begin(), trace.accesses.end(), e.lines.begin(),
                                    e.lines.end());
        EXPECT_NE(at, trace.accesses.end());
    }
}

TEST_F(GusDriver, RampTargetsFollowTheMasterVolume) {
    memcpy(volumeTable, gusVolumeTable, sizeof volumeTable);
    struct Case {
        uint16_t masterVolume;
        uint8_t target;
    };
    for (const Case c : {Case{255, 0xDF}, Case{0, 0x98}}) {
        SCOPED_TRACE(c.masterVolume);
        sequencer.channelCount = 1;
        sequencer.globalVolume = 64;
        sequencer.masterVolume = c.masterVolume;
        ChannelState& channel = channelStates[0];
        channel.volume = 64;
        channel.triggerTick = noTriggerTick;
        updateOutputVolume(channel);
        trace.accesses.clear();
        answerCurrentVolume(0x4E);
        gusUpdateVoices();
        Expect e;
        e.out(0x102, 0);
        e.reg8(0x0C, channel.pan);
        e.ramp(0x4E, c.target);
        EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    }
}

TEST_F(GusDriver, UploadDecodesTheDeltaCode) {
    const uint8_t deltas[] = {0x00, 0x10, 0xF0, 0x85};  // 80h, 90h, 80h, 05h
    gusUploadSample(deltas, 0x12345, 4);
    gusUploadSample(deltas, 0x20000, 0);
    std::vector<std::string> data;
    for (const std::string& line : trace.accesses) {
        if (line.rfind("out 347", 0) == 0) {
            data.push_back(line);
        }
    }
    EXPECT_THAT(data, ElementsAreArray({"out 347 80", "out 347 90", "out 347 80", "out 347 05"}));
    Expect address;
    address.reg16(0x43, 0x2348);
    address.reg8(0x44, 0x01);
    address.out(0x107, 0x05);
    EXPECT_THAT(std::vector<std::string>(trace.accesses.end() - 5, trace.accesses.end()),
                ElementsAreArray(address.lines));
}

}  // namespace
