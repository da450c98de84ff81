// The Gravis UltraSound driver at register level.
#include "music/gus_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/gf1.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "pc/machine.h"
#include "tests/sound/channels.h"
#include "tests/sound/port_trace.h"

namespace {

using testing::ElementsAreArray;

namespace gf1 = hardware::gf1;
// The traced ports and the expected lines are both computed from this address.
constexpr uint16_t base = 0x240;

// Puts a recording device where the card would be, so each test compares the driver's port
// accesses, as text, with a list built by Expect. Nothing is emulated: reads give what the test
// scripts, or 0.
class GusDriver : public testing::Test {
  protected:
    GusDriver() {
        machine.attach(trace, base, base + gf1::lastLowPortOffset);
        machine.attach(trace, base + gf1::firstHighPortOffset, base + gf1::lastPortOffset);
        // The driver's pauses are reads of this port, so they are traced and become part of the
        // expected order.
        machine.attach(trace, gf1::delayPort, gf1::delayPort);
        gusPort = base;
        gusDetect();
        // Detection has already touched the ports; clearing leaves a test with only the accesses
        // it causes.
        trace.accesses.clear();
        soundtest::resetChannels(0);
    }

    // What the driver is expected to send, built in the same terms.
    struct Expect {
        std::vector<std::string> lines;
        // Bytes print as two hex digits and words as four, as PortTrace does. The comparison is
        // between strings, so the two formats must stay the same.
        void out(uint16_t offset, unsigned value) { add("out", base + offset, value, 2); }
        void outw(uint16_t offset, unsigned value) { add("outw", base + offset, value, 4); }
        void in(uint16_t offset, unsigned value) { add("in", base + offset, value, 2); }
        void reg8(unsigned reg, unsigned value) {
            out(gf1::registerSelectPort, reg);
            out(gf1::dataHighPort, value);
        }
        void reg16(unsigned reg, unsigned value) {
            out(gf1::registerSelectPort, reg);
            outw(gf1::dataLowPort, value);
        }
        void selectVoice(unsigned voice) { out(gf1::voiceSelectPort, voice); }
        void delay() {
            // One pause is seven reads. They expect 0 because the scripted answers give 0 for this
            // port.
            for (int i = 0; i < 7; ++i) {
                add("in", gf1::delayPort, 0, 2);
            }
        }
        // Stop the ramp, read the volume (current), ramp to target.
        void ramp(unsigned current, unsigned target) {
            // The ramp is stopped first so that the volume read back is not still moving.
            reg8(gf1::volumeControl, gf1::stopRamp);
            out(gf1::registerSelectPort, gf1::currentVolume);
            out(gf1::dataLowPort, 0x00);
            out(gf1::registerSelectPort, gf1::readBack | gf1::currentVolume);
            in(gf1::dataHighPort, current);
            // Already at the target: the sequence ends here with the ramp stopped.
            if (current == target) {
                return;
            }
            const bool up = target > current;
            // The lower bound goes in the start register whichever way the ramp runs. From 0xD0 to
            // 0xC8 that means start 0xC8, end 0xD0 and the downward control.
            reg8(gf1::rampStart, up ? current : target);
            reg8(gf1::rampEnd, up ? target : current);
            reg8(gf1::rampRate, gf1::fastestRamp);
            reg8(gf1::volumeControl, up ? gf1::rampUp : gf1::rampDown);
        }
        // A record without a note start on this tick: its voice, its pan, the ramp to its volume.
        void playOn(unsigned voice, unsigned pan, unsigned current, unsigned target) {
            selectVoice(voice);
            reg8(gf1::pan, pan);
            ramp(current, target);
        }
        void add(const char* kind, uint16_t port, unsigned value, int digits) {
            char text[32];
            snprintf(text, sizeof text, "%s %03X %0*X", kind, port, digits, value);
            lines.push_back(text);
        }
    };

    void answerCurrentVolume(uint8_t high) {
        // Only the high data port carries the volume's high byte; all other ports read 0.
        trace.answer = [high](uint16_t port) -> uint8_t {
            return port == base + gf1::dataHighPort ? high : 0;
        };
    }

    // Whether the trace holds the expected lines one after another somewhere.
    bool traceHolds(const Expect& expected) const {
        // The lines must be adjacent and in order, with anything before or after. An empty
        // expectation would match any trace.
        return std::search(trace.accesses.begin(), trace.accesses.end(), expected.lines.begin(),
                           expected.lines.end()) != trace.accesses.end();
    }

    platform::Machine machine;
    soundtest::PortTrace trace;
};

TEST_F(GusDriver, NoteStartProgramsTheVoiceThenRampsToItsVolume) {
    // Instrument 3 of the module at C-5, starting on tick 2 of the row.
    sequencer.channelCount = 1;
    // The same as triggerTick below, which is the condition for a note start.
    sequencer.tickInRow = 2;
    ChannelState& channel = channelStates[0];
    channel.volume = 64;
    channel.outputVolume = 0xDF;
    channel.pan = 3;
    channel.triggerTick = 2;
    channel.periodChanged = 1;
    // 326157 / 856 is 381.02, and the fraction is dropped: the register gets 381.
    channel.pitchFactor = 326157;
    channel.period = 856;
    // Half a sample beyond the loop start, so the two differ in their low words, 0x8100 and
    // 0x8000, and mixing them up would show.
    channel.sampleStart = 576 * 512 + 0x100;
    channel.loopStart = 576 * 512;
    // 5277 * 512 - 1 = 0x2939FF, sent as 0x0029 and 0x39FF.
    channel.sampleEnd = (576 + 4702 - 1) * 512 - 1;
    channel.looped = 0;
    answerCurrentVolume(0x4E);

    gusUpdateVoices();

    Expect e;
    e.selectVoice(0);
    e.reg8(gf1::pan, 3);
    // The voice is stopped before its frequency, position and bounds change, and set playing only
    // when they are complete. The volume ramp comes last, rising from the near-silent level.
    e.reg8(gf1::voiceControl, gf1::stopVoice);
    e.delay();
    e.reg16(gf1::frequencyControl, 381);
    e.reg16(gf1::positionHigh, channel.sampleStart >> 16);
    e.reg16(gf1::positionLow, channel.sampleStart & 0xFFFF);
    e.delay();
    e.reg16(gf1::loopStartHigh, channel.loopStart >> 16);
    e.reg16(gf1::loopStartLow, channel.loopStart & 0xFFFF);
    e.reg16(gf1::endHigh, channel.sampleEnd >> 16);
    e.reg16(gf1::endLow, channel.sampleEnd & 0xFFFF);
    e.reg8(gf1::voiceControl, gf1::stopVoice);
    e.reg8(gf1::voiceControl, gf1::playOnce);
    e.delay();
    e.ramp(0x4E, 0xDF);
    // The whole trace has to match, so an extra access fails as surely as a missing one.
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    // The update uses up the flag; left set, it would send the frequency again on the next tick.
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
    // Differs from the current tick, so the note is not restarted and only pan, volume and
    // frequency are sent.
    channel.triggerTick = 0;
    channel.periodChanged = 1;
    channel.pitchFactor = 652314;
    channel.period = 1712;
    answerCurrentVolume(0xD0);

    gusUpdateVoices();

    Expect e;
    e.playOn(1, 12, 0xD0, 0xC8);
    // 652314 / 1712 is again 381. Without a note start the frequency follows the ramp instead of
    // preceding it.
    e.reg16(gf1::frequencyControl, 652314 / 1712);
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    EXPECT_EQ(channel.periodChanged, 0);

    // The same record with a looped note start selects voice control 8.
    trace.accesses.clear();
    // Now equal to tickInRow, which turns the same record into a note start.
    channel.triggerTick = 1;
    channel.looped = 1;
    gusUpdateVoices();
    Expect looped;
    looped.reg8(gf1::voiceControl, gf1::stopVoice);
    looped.reg8(gf1::voiceControl, gf1::playLooped);
    EXPECT_TRUE(traceHolds(looped));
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
    // The volume read back already equals the target, so no ramp is started.
    e.playOn(0, 12, 0xC8, 0xC8);
    EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
}

TEST_F(GusDriver, SilenceRampsTowardTheNearSilentLevel) {
    // One value on each side of the target and the target itself: 0x00 ramps up, 0xDF ramps down,
    // and 0x4E ends after the read.
    for (uint8_t current : {uint8_t{0x00}, uint8_t{0x4E}, uint8_t{0xDF}}) {
        SCOPED_TRACE(current);
        trace.accesses.clear();
        answerCurrentVolume(current);
        gusSilenceVoice(5);
        Expect e;
        e.selectVoice(5);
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
        // The register holds the count minus one under the two top bits. 1, 8 and 14 channels all
        // give 0xCD, 20 give 0xD3 and 32 give 0xDF.
        e.reg8(gf1::activeVoices, 0xC0 | ((channels < 14 ? 14 : channels) - 1));
        EXPECT_TRUE(traceHolds(e));
    }
}

TEST_F(GusDriver, RampTargetsFollowTheMasterVolume) {
    // updateOutputVolume looks levels up in volumeTable, so the card's own table has to be in
    // place before it runs.
    memcpy(volumeTable, gusVolumeTable, sizeof volumeTable);
    struct Case {
        uint16_t masterVolume;
        uint8_t target;
    };
    // Even a master volume of 0 ramps to 0x98, well above the near-silent 0x4E.
    for (const Case c : {Case{255, 0xDF}, Case{0, 0x98}}) {
        SCOPED_TRACE(c.masterVolume);
        sequencer.channelCount = 1;
        sequencer.globalVolume = 64;
        sequencer.masterVolume = c.masterVolume;
        ChannelState& channel = channelStates[0];
        channel.volume = 64;
        channel.triggerTick = noTriggerTick;
        // Fills in outputVolume, the ramp target gusUpdateVoices will use, so it has to run first.
        updateOutputVolume(channel);
        trace.accesses.clear();
        answerCurrentVolume(0x4E);
        gusUpdateVoices();
        Expect e;
        e.playOn(0, channel.pan, 0x4E, c.target);
        EXPECT_THAT(trace.accesses, ElementsAreArray(e.lines));
    }
}

TEST_F(GusDriver, UploadDecodesTheDeltaCode) {
    // Each byte is added to a running sum modulo 256 and the sum's top bit is flipped. The sums
    // 00, 10, 00 and 85 become 80, 90, 80 and 05.
    const uint8_t deltas[] = {0x00, 0x10, 0xF0, 0x85};  // 80h, 90h, 80h, 05h
    gusUploadSample(deltas, 0x12345, 4);
    // An empty upload must leave no access behind; otherwise the check on the last five below
    // would find its writes.
    gusUploadSample(deltas, 0x20000, 0);
    Expect bytes;
    for (unsigned byte : {0x80, 0x90, 0x80, 0x05}) {
        bytes.out(gf1::dramDataPort, byte);
    }
    const std::string toDataPort = bytes.lines[0].substr(0, 8);  // "out 347 "
    std::vector<std::string> data;
    for (const std::string& line : trace.accesses) {
        // True only for lines that begin with the prefix, which leaves out the address writes.
        if (line.rfind(toDataPort, 0) == 0) {
            data.push_back(line);
        }
    }
    EXPECT_THAT(data, ElementsAreArray(bytes.lines));
    Expect address;
    // The fourth byte lies at 0x12345 + 3 = 0x12348, split into 0x2348 and 0x01.
    address.reg16(gf1::dramAddressLow, 0x2348);
    address.reg8(gf1::dramAddressHigh, 0x01);
    address.out(gf1::dramDataPort, 0x05);
    // Two accesses for each address register and one for the data make five.
    EXPECT_THAT(std::vector<std::string>(trace.accesses.end() - 5, trace.accesses.end()),
                ElementsAreArray(address.lines));
}

}  // namespace
