// The emulated GF1, driven by the show's driver and by its registers.
#include "pc/sound/gravis_ultrasound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "hardware/gf1.h"
#include "music/gus_driver.h"
#include "music/music_state.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "pc/machine.h"
#include "platform/ports.h"
#include "tests/sound/audio_capture.h"
#include "tests/sound/channels.h"

namespace {

namespace gf1 = hardware::gf1;
// The port helpers below and the driver, through gusPort, have to agree on this address, so the
// cards they drive are built at it. The mixer comparison at the end passes its own address
// straight to the card instead.
constexpr uint16_t base = 0x240;
// Machine time counts in nanoseconds.
constexpr uint64_t second = 1'000'000'000;

// The choice persists: the voice registers written or read afterwards belong to this voice until
// another is selected.
void selectVoice(uint8_t voice) {
    platform::outPort8(base + gf1::voiceSelectPort, voice);
}
// A byte-wide register takes its value through the high data port, a word-wide one as a single
// word at the low data port.
void reg8(uint8_t reg, uint8_t value) {
    platform::outPort8(base + gf1::registerSelectPort, reg);
    platform::outPort8(base + gf1::dataHighPort, value);
}
void reg16(uint8_t reg, uint16_t value) {
    platform::outPort8(base + gf1::registerSelectPort, reg);
    platform::outPort16(base + gf1::dataLowPort, value);
}
uint16_t read16(uint8_t reg) {
    platform::outPort8(base + gf1::registerSelectPort, reg);
    return platform::inPort16(base + gf1::dataLowPort);
}
// A position's high register; the low one follows it.
void position(uint8_t highRegister, uint32_t value) {
    // Positions count 1/512 of a sample. Sample 200 is 200 * 512 = 0x19000, sent as 0x0001 and
    // then 0x9000.
    reg16(highRegister, static_cast<uint16_t>(value >> 16));
    reg16(highRegister + 1, static_cast<uint16_t>(value));
}
// Reads the selected voice, so selectVoice must have run for the voice of interest.
uint32_t currentPosition() {
    return uint32_t{read16(gf1::readBack | gf1::positionHigh)} << 16 |
           read16(gf1::readBack | gf1::positionLow);
}

TEST(GravisDetection, CountsEachBankOfDram) {
    for (unsigned banks = 1; banks <= 4; ++banks) {
        SCOPED_TRACE(banks);
        platform::Machine machine;
        platform::GravisUltrasound card(machine, base, banks);
        gusPort = base;
        // Cleared on each pass so that a count left by the previous card cannot satisfy the check.
        sampleMemoryBanks = 0;
        gusDetect();
        EXPECT_EQ(sampleMemoryBanks, banks);
    }
    platform::Machine withoutCard;
    gusPort = 0x270;  // where nothing answers
    gusDetect();
    // With no card to answer, the driver still reports one bank, not zero.
    EXPECT_EQ(sampleMemoryBanks, 1);
}

// A machine with a card that the real driver has detected, initialised and started, so tests begin
// where a playing module would. The machine is declared before the card, which is constructed from
// it. The sink is added before the driver touches the card, so no format announcement can be
// missed.
class Gf1 : public testing::Test {
  protected:
    Gf1() {
        machine.audio().addSink(capture);
        gusPort = base;
        gusDetect();
        gusInit();
        // The channel count must be set before gusStartVoices, which derives the number of active
        // voices from it. Eight channels are raised to the floor of 14 voices, which gives 44100
        // frames per second.
        soundtest::resetChannels(8);
        gusStartVoices();
    }

    // One note on record 0 through the driver: ramped down, then started on the next call.
    void playNote(const std::vector<int8_t>& sample, uint32_t address, bool looped,
                  uint16_t pitch) {
        for (size_t i = 0; i < sample.size(); ++i) {
            // The signed sample goes into DRAM as its raw two's complement byte.
            gusPokeDram(static_cast<uint32_t>(address + i), static_cast<uint8_t>(sample[i]));
        }
        ChannelState& channel = channelStates[0];
        channel.volume = 64;
        channel.outputVolume = 0xDF;
        channel.pan = 0;
        channel.triggerTick = 0;
        // The driver divides this by the period, so the factor of 856 cancels and the frequency
        // register receives pitch itself: 381 * 856 / 856 = 381.
        channel.pitchFactor = uint32_t{pitch} * 856;
        channel.period = 856;
        channel.sampleStart = channel.loopStart = address * 512;
        // One unit short of the last sample. For 200 samples at 4000 this is 4199 * 512 - 1 =
        // 2149887.
        channel.sampleEnd = static_cast<uint32_t>((address + sample.size() - 1) * 512 - 1);
        channel.looped = looped;
        // Equal to triggerTick, which is what makes gusUpdateVoices start the note.
        sequencer.tickInRow = 0;
        // The ramp down has to come first: gusUpdateVoices then restarts the voice and ramps it up
        // to outputVolume.
        gusSilenceVoice(0);
        gusUpdateVoices();
    }

    platform::Machine machine;
    platform::GravisUltrasound card{machine, base};
    soundtest::AudioCapture capture;
};

TEST_F(Gf1, FourteenVoicesGive44100StereoFramesPerSecond) {
    const uint64_t start = machine.now();
    // Looped, because 200 samples at one per frame would otherwise run out long before the second
    // is over.
    playNote(std::vector<int8_t>(200, 40), 4000, true, 1024);
    machine.advanceTo(start + second);
    card.catchUp();
    ASSERT_EQ(capture.formats.size(), 1u);
    EXPECT_EQ(capture.formats[0], (platform::AudioFormat{44100, 2, 16}));
    // A stereo frame of 16-bit samples takes four bytes.
    EXPECT_NEAR(static_cast<double>(capture.bytes.size() / 4), 44100.0, 1.0);
    EXPECT_EQ(card.activeVoices(), 14u);
}

// The card announces a format only once something sounds. The test passes through three stages:
// silence at 32 voices, silence at 14 voices, then a voice programmed by hand. Only the last may
// reach the sink, and it brings along the silence since the 14-voice rate began.
TEST(Gf1Stream, SilenceAtTheResetRateLeavesNoStreamOfItsOwn) {
    platform::Machine machine;
    platform::GravisUltrasound card(machine, base);
    soundtest::AudioCapture capture;
    machine.audio().addSink(capture);
    gusPort = base;
    gusDetect();
    gusInit();  // 32 voices: 19,293.75 frames per second, all silent
    machine.advanceTo(machine.now() + second / 2);
    card.catchUp();
    EXPECT_TRUE(capture.formats.empty());
    EXPECT_TRUE(capture.bytes.empty());

    soundtest::resetChannels(8);
    gusStartVoices();
    // Taken right after the rate changes, since the expected stream is timed from here and not
    // from the first audible sample.
    const uint64_t started = machine.now();
    machine.advanceTo(started + second / 4);
    card.catchUp();
    EXPECT_TRUE(capture.formats.empty());
    // The first sound announces the rate; the silence since the start of that rate leads it.
    selectVoice(0);
    // The volume is set directly, with no ramp, so the voice is loud from its first frame.
    reg16(gf1::currentVolume, 0xDF00);
    position(gf1::loopStartHigh, 100 * 512);
    position(gf1::endHigh, 200 * 512);
    position(gf1::positionHigh, 100 * 512);
    // 1024 advances one sample per frame, so from 100 the voice comes to the nonzero byte at 101
    // after a single frame.
    reg16(gf1::frequencyControl, 1024);
    gusPokeDram(101, 50);
    // Written last, once position, loop and volume are in place, because this starts the voice.
    reg8(gf1::voiceControl, gf1::playLooped);
    machine.advanceTo(started + second / 2);
    card.catchUp();
    ASSERT_EQ(capture.formats.size(), 1u);
    EXPECT_EQ(capture.formats[0], (platform::AudioFormat{44100, 2, 16}));
    // One frame at 44100 Hz lasts 22675.7 ns, cut to whole nanoseconds.
    EXPECT_EQ(capture.firstTimeNs - started, 22'675u);  // one frame after the rate's start
    // Half a second of frames although the voice sounded for only a quarter: the first 11025 or so
    // are the leading silence.
    EXPECT_NEAR(static_cast<double>(capture.bytes.size() / 4), 22050.0, 1.0);
}

TEST_F(Gf1, FrequencyValue381Plays16409SamplesPerSecond) {
    // Long enough that the unlooped voice cannot reach its end: one second uses about 16409 of the
    // 30000 samples.
    playNote(std::vector<int8_t>(30000, 50), 1000, false, 381);
    // Frames are counted from after the note start, so the comparison below can be exact and does
    // not depend on how many frames fit in the second.
    const uint64_t started = card.framesProduced();
    const uint64_t start = machine.now();
    machine.advanceTo(start + second);
    card.catchUp();
    const uint64_t frames = card.framesProduced() - started;
    // The card keeps ten fraction bits, one more than the position registers, hence the shift by
    // 10. The note began at sample 1000.
    const uint64_t advanced = (card.voice(0).position >> 10) - 1000;
    // Each frame adds 381/1024 of a sample, and both sides drop the fraction. 44100 frames give
    // 16408, within the tolerance of the next check.
    EXPECT_EQ(advanced, frames * 381 / 1024);
    EXPECT_NEAR(static_cast<double>(advanced), 16409.0, 2.0);
    // The ramp reached the note's volume and stopped; pan 0 is all left.
    EXPECT_EQ(card.voice(0).volume, 0xDF00);
    EXPECT_FALSE(card.voice(0).ramping());
    const std::vector<int16_t> out = capture.samples16();
    ASSERT_GE(out.size(), 2000u);
    // Samples are interleaved left then right, so the last two entries are the two sides of the
    // final frame.
    EXPECT_GT(out[out.size() - 2], 1000);
    EXPECT_EQ(out[out.size() - 1], 0);
}

TEST_F(Gf1, NonLoopedSampleStopsAtItsEndLoopedOneKeepsPlaying) {
    playNote(std::vector<int8_t>(200, 40), 4000, true, 1024);
    // A tenth of a second is 4410 frames, about 22 times round the 200 samples.
    machine.advanceTo(machine.now() + second / 10);
    card.catchUp();
    const platform::GravisUltrasound::Voice& looped = card.voice(0);
    EXPECT_FALSE(looped.stopped());
    EXPECT_GE(looped.position >> 10, 4000u);
    EXPECT_LT(looped.position >> 10, 4200u);

    playNote(std::vector<int8_t>(200, 40), 2000, false, 1024);
    machine.advanceTo(machine.now() + second / 10);
    card.catchUp();
    const platform::GravisUltrasound::Voice& once = card.voice(0);
    EXPECT_TRUE(once.stopped());
    // The voice rests exactly on its end. The shift turns the driver's nine fraction bits into the
    // card's ten.
    EXPECT_EQ(once.position, uint64_t{channelStates[0].sampleEnd} << 1);
}

TEST_F(Gf1, PositionPastTheEndWrapsToLoopStartPlusTheOvershoot) {
    struct Case {
        uint8_t control;
        uint32_t expected;
        bool stopped;
    };
    const uint32_t loopStart = 100 * 512;
    const uint32_t end = 200 * 512;
    for (const Case c :
         {Case{gf1::playLooped, loopStart + 512 + 256, false}, Case{gf1::playOnce, end, true}}) {
        SCOPED_TRACE(c.control);
        selectVoice(3);
        // The looping case leaves the voice running, so it is stopped before its position is set
        // again.
        reg8(gf1::voiceControl, gf1::stopVoice);
        position(gf1::loopStartHigh, loopStart);
        position(gf1::endHigh, end);
        position(gf1::positionHigh, 199 * 512 + 256);
        reg16(gf1::frequencyControl, 2048);  // two samples per frame
        reg8(gf1::voiceControl, c.control);
        int16_t frame[2];
        // Mixing directly yields exactly one frame without moving the machine's clock.
        card.mix(frame, 1);
        EXPECT_EQ(currentPosition(), c.expected);
        EXPECT_EQ(card.voice(3).stopped(), c.stopped);
    }
}

// The distance is 0xDF00 - 0x4E00 = 37120. Finishing on frame 37 but not on frame 36 requires an
// average step of a little over 1003 per frame.
TEST_F(Gf1, FastestRampTakes37FramesFromNearSilenceToTheLoudestVolume) {
    selectVoice(2);
    // Any ramp left from the fixture must stop before the volume is set, or it could move the
    // starting point.
    reg8(gf1::volumeControl, gf1::stopRamp);
    reg16(gf1::currentVolume, 0x4E00);
    // The bounds are the high bytes of the volume: 0x4E stands for 0x4E00 and 0xDF for 0xDF00.
    reg8(gf1::rampStart, 0x4E);
    reg8(gf1::rampEnd, 0xDF);
    reg8(gf1::rampRate, gf1::fastestRamp);
    reg8(gf1::volumeControl, gf1::rampUp);
    std::vector<int16_t> frames(2 * 37);
    // Stops one frame short to show that the ramp is still under way; the next call supplies the
    // 37th frame.
    card.mix(frames.data(), 36);
    EXPECT_TRUE(card.voice(2).ramping());
    EXPECT_LT(card.voice(2).volume, 0xDF00);
    card.mix(frames.data(), 1);
    EXPECT_FALSE(card.voice(2).ramping());
    EXPECT_EQ(card.voice(2).volume, 0xDF00);

    // And down again, to the lower bound.
    reg8(gf1::volumeControl, gf1::rampDown);
    card.mix(frames.data(), 37);
    EXPECT_EQ(card.voice(2).volume, 0x4E00);
}

// The top four bits of a volume are the exponent, so taking away 0x1000 lowers it by one and
// halves the gain. The tolerance leaves room for the rounding of integer gains.
TEST(Gf1Gain, IsLogarithmicWithSixDecibelsPerExponentStep) {
    EXPECT_EQ(platform::GravisUltrasound::gain(0xFFF0), 65536u);
    for (uint16_t volume : {0x9800, 0xC000, 0xDF00}) {
        const double ratio = static_cast<double>(platform::GravisUltrasound::gain(volume)) /
                             platform::GravisUltrasound::gain(volume - 0x1000);
        EXPECT_NEAR(ratio, 2.0, 0.01) << volume;
    }
    EXPECT_LT(platform::GravisUltrasound::gain(0x4E00), 65536u / 500);
}

}  // namespace

namespace {

// The voice-by-voice mixer against the frame-by-frame reference: random voices near their loop
// boundaries, in every loop and ramp mode and at every ramp rate, mixed in random stretches;
// the frames and every voice register must come out the same. Every fourth trial plays samples
// at the top of the DRAM, where the pair of samples interpolated wraps to address 0.
TEST(Gf1Mixer, VoiceByVoiceMatchesFrameByFrame) {
    constexpr uint16_t cardBase = 0x260;
    // The fixed seed repeats the same trials on each run of a build. Another standard library may
    // draw different numbers, as the distribution's algorithm is not standardised.
    std::mt19937 random(1994);
    // Both limits are included.
    auto any = [&](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    using Control = gf1::Control;
    constexpr uint8_t forward = Control{}.encode();
    constexpr uint8_t loop = Control{.loop = true}.encode();
    constexpr uint8_t bothWays = Control{.loop = true, .bidirectional = true}.encode();
    constexpr uint8_t backward = Control{.backward = true}.encode();
    constexpr uint8_t loopBackward = Control{.loop = true, .backward = true}.encode();
    constexpr uint8_t bothWaysBackward =
        Control{.loop = true, .bidirectional = true, .backward = true}.encode();
    constexpr uint8_t stopped = Control{.stopped = true, .stop = true}.encode();
    constexpr uint8_t stoppedLoop = Control{.stopped = true, .stop = true, .loop = true}.encode();
    const uint8_t controls[] = {forward,          loop,    bothWays,   backward, loopBackward,
                                bothWaysBackward, stopped, stoppedLoop};
    // Voice control and ramp control share one bit layout, so the same encoded values serve for
    // both. The index limits drawn further down, 7 and 6, must follow the lengths of these two
    // arrays.
    const uint8_t rampControls[] = {forward,  backward,         loop,   loopBackward,
                                    bothWays, bothWaysBackward, stopped};
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // The mark must stay clear of the bits used by port offsets, because the replay tests it
        // and then masks it away.
        constexpr uint16_t wordWrite = 0x1000;  // marks a word write, to the data low port
        // The setup is recorded once and replayed into both cards, so they receive identical
        // random values in the same order.
        std::vector<std::pair<uint16_t, uint16_t>> writes;  // port offset, value (byte or word)
        auto reg8 = [&](uint8_t reg, uint8_t value) {
            writes.push_back({gf1::registerSelectPort, reg});
            writes.push_back({gf1::dataHighPort, value});
        };
        auto reg16 = [&](uint8_t reg, uint16_t value) {
            writes.push_back({gf1::registerSelectPort, reg});
            writes.push_back({wordWrite | gf1::dataLowPort, value});
        };
        reg8(gf1::reset, gf1::runWithOutput);
        writes.push_back({gf1::mixControlPort, gf1::MixControl{.lineInputOff = true}.encode()});
        const uint32_t voices = any(14, 32);
        reg8(gf1::activeVoices, gf1::activeVoicesValue(voices));
        // Samples at the bottom of the DRAM and, wrapping to it, at its top.
        const uint32_t dramTop = 1u << 20;
        const bool atTop = trial % 4 == 3;
        for (uint32_t n = 0; n < 4096 + (atTop ? 2048 : 0); ++n) {
            // For n = 4096 this gives 1046528, the start of the last 2048 bytes; n = 6143 gives
            // 1048575, the very last byte.
            const uint32_t address = n < 4096 ? n : dramTop - 2048 + (n - 4096);
            reg16(gf1::dramAddressLow, static_cast<uint16_t>(address));
            reg8(gf1::dramAddressHigh, static_cast<uint8_t>(address >> 16));
            writes.push_back({gf1::dramDataPort, static_cast<uint16_t>(any(0, 255))});
        }
        for (uint32_t v = 0; v < voices; ++v) {
            writes.push_back({gf1::voiceSelectPort, static_cast<uint16_t>(v)});
            // At the top, the loop spans the wrap.
            const uint32_t loopStart =
                (atTop ? dramTop - any(1, 1000) : any(0, 1000)) * 512 + any(0, 511);
            // At the top the loop starts at most 1000 samples below the wrap and is at least 1000
            // long, so it always reaches address 0. At the bottom it may have no length at all.
            const uint32_t end = loopStart + any(atTop ? 1000 : 0, 2000) * 512 + any(0, 511);
            // About one voice in ten stands still; the others move by up to eight samples per
            // frame.
            const uint32_t frequency = any(0, 9) == 0 ? 0 : any(1, 8192);
            const uint32_t near = any(0, 1) ? loopStart : end;
            // Half the frequency value is one frame's step in position units, as 1024 means one
            // sample or 512 units. The start therefore lies from two steps before the boundary to
            // two steps after it. Near address 0 the unsigned subtraction may wrap, which is well
            // defined.
            const uint32_t position = near + any(0, 4) * (frequency / 2) - frequency;
            reg16(gf1::loopStartHigh, static_cast<uint16_t>(loopStart >> 16));
            reg16(gf1::loopStartLow, static_cast<uint16_t>(loopStart));
            reg16(gf1::endHigh, static_cast<uint16_t>(end >> 16));
            reg16(gf1::endLow, static_cast<uint16_t>(end));
            reg16(gf1::positionHigh, static_cast<uint16_t>(position >> 16));
            reg16(gf1::positionLow, static_cast<uint16_t>(position));
            reg16(gf1::frequencyControl, static_cast<uint16_t>(frequency));
            reg8(gf1::pan, static_cast<uint8_t>(any(0, 15)));
            const uint8_t lower = static_cast<uint8_t>(any(0, 255));
            reg8(gf1::rampStart, lower);
            // Drawn from lower upwards so the bounds are never reversed, though they may be equal.
            reg8(gf1::rampEnd, static_cast<uint8_t>(any(lower, 255)));
            // The volume sits in the upper twelve bits, so the low four are cleared.
            reg16(gf1::currentVolume, static_cast<uint16_t>(any(0, 0xFFFF) & 0xFFF0));
            reg8(gf1::rampRate, static_cast<uint8_t>(any(0, 255)));
            reg8(gf1::volumeControl, rampControls[any(0, 6)]);
            reg8(gf1::voiceControl, controls[any(0, 7)]);
        }
        // Several calls of uneven length check that a voice's state carries over correctly from
        // one mix to the next.
        const std::vector<uint32_t> stretches = {any(1, 40), any(1, 3000), any(1, 500)};

        std::vector<int16_t> results[2];
        std::vector<platform::GravisUltrasound::Voice> states[2];
        for (int which = 0; which < 2; ++which) {
            // Each pass gets a fresh machine and card, so nothing from the reference run leaks
            // into the other. Pass 0 is the reference.
            platform::Machine machine;
            platform::GravisUltrasound card(machine, cardBase);
            for (const auto& [port, value] : writes) {
                if (port & wordWrite) {
                    card.write16(static_cast<uint16_t>(cardBase + (port & ~wordWrite)), value);
                } else {
                    card.write8(static_cast<uint16_t>(cardBase + port),
                                static_cast<uint8_t>(value));
                }
            }
            for (uint32_t frames : stretches) {
                std::vector<int16_t> out(2 * frames);
                if (which == 0) {
                    card.mixReference(out.data(), frames);
                } else {
                    card.mix(out.data(), frames);
                }
                results[which].insert(results[which].end(), out.begin(), out.end());
            }
            // Includes the voices above the active count, which must agree as well.
            for (unsigned v = 0; v < platform::GravisUltrasound::voiceCount; ++v) {
                states[which].push_back(card.voice(v));
            }
        }
        // Two silent outputs would be equal and prove nothing, so the trial has to produce sound.
        ASSERT_TRUE(std::any_of(results[0].begin(), results[0].end(),
                                [](int16_t frame) { return frame != 0; }));
        ASSERT_EQ(results[1], results[0]);
        for (unsigned v = 0; v < platform::GravisUltrasound::voiceCount; ++v) {
            const auto& a = states[0][v];
            const auto& b = states[1][v];
            // These are compared even when the frames agree: a difference in the ramp counter, for
            // example, might be heard only later.
            ASSERT_EQ(std::tie(b.control, b.position, b.volume, b.volumeControl, b.rampCounter),
                      std::tie(a.control, a.position, a.volume, a.volumeControl, a.rampCounter))
                << "voice " << v;
        }
    }
}

}  // namespace
