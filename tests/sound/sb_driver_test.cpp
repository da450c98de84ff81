// The SoundBlaster driver: its mixer, its tick counting, and its programming of the DMA
// controller and the DSP.
#include "music/sb_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "hardware/dma8237.h"
#include "hardware/dsp.h"
#include "hardware/pic.h"
#include "music/music_state.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "pc/machine.h"
#include "pc/sound/dma_controller.h"
#include "pc/sound/sound_blaster.h"
#include "platform/ports.h"
#include "pmi/services.h"
#include "tests/sound/audio_capture.h"
#include "tests/sound/channels.h"
#include "tests/sound/port_trace.h"

namespace {

namespace dma = hardware::dma8237;
namespace pic = hardware::pic;
constexpr uint8_t timerVector = pmi::masterIrqVector;     // IRQ 0
constexpr uint8_t cardVector = pmi::masterIrqVector + 7;  // the card's IRQ 7

using testing::ElementsAreArray;

constexpr uint64_t second = 1'000'000'000;

// The mixer reads the globals channelStates, sequencer and musicRegions. The constructor clears
// them so that nothing from an earlier test gets into the mix, then points the sample region at
// memory that the fixture owns.
class Mixer : public testing::Test {
  protected:
    Mixer() : samples(region::musicRegionSize, 0) {
        memset(channelStates, 0, sizeof channelStates);
        sequencer = SequencerState{};
        musicRegions = MusicRegions{};
        musicRegions.sampleRegion = samples.data();
    }

    // Positions are fixed point with nine fraction bits, so a step of 512 moves one byte per
    // output sample. The end lies one unit below the start of the last byte: address 64 with
    // length 100 gives 163 * 512 - 1 = 83455.
    ChannelState& play(uint32_t record, uint32_t address, uint32_t length, bool looped,
                       uint8_t volume, uint32_t step = 512) {
        ChannelState& channel = channelStates[record];
        channel.mixActive = 1;
        channel.mixPosition = address * 512;
        channel.mixStep = step;
        channel.loopStart = address * 512;
        channel.sampleEnd = (address + length - 1) * 512 - 1;
        channel.looped = looped;
        channel.outputVolume = volume;
        return channel;
    }

    std::vector<uint8_t> samples;
};

// The sum is divided by channelCount * 64, idle channels included, and added to 80h. With 8
// channels, 100 * 63 / 512 gives 12 and so 8Ch; -100 gives -12 and 74h, where rounding down would
// give 73h.
TEST_F(Mixer, OutputIsTheVolumeWeightedSumOverAllChannelsTruncatedTowardZero) {
    struct Case {
        uint32_t channelCount;
        int8_t sample;
        uint8_t volume;
        uint8_t expected;
    };
    for (const Case c : {Case{8, 100, 63, 0x8C}, Case{8, -100, 63, 0x74}, Case{1, 100, 63, 0xE2},
                         Case{8, 127, 0, 0x80}, Case{1, -128, 63, 0x02}}) {
        SCOPED_TRACE(c.channelCount * 1000 + c.sample);
        std::fill(samples.begin() + 64, samples.begin() + 1064, static_cast<uint8_t>(c.sample));
        sequencer.channelCount = c.channelCount;
        play(0, 64, 1000, false, c.volume);
        EXPECT_EQ(sbMixSample(), c.expected);
    }
}

TEST_F(Mixer, ChannelsStepBeforeTheyReadAndWrapOrStopAtTheEnd) {
    sequencer.channelCount = 2;
    samples[64] = 10;
    samples[65] = 20;
    ChannelState& looped = play(0, 64, 100, true, 64);
    EXPECT_EQ(sbMixSample(), 0x80 + 20 * 64 / 128);  // stepped to address 65 before reading

    // Passing the end by d continues at loopStart + d.
    const uint32_t d = 77;
    // One step from here lands exactly d past sampleEnd.
    looped.mixPosition = looped.sampleEnd - looped.mixStep + d;
    sbMixSample();
    EXPECT_EQ(looped.mixActive, 1);
    EXPECT_EQ(looped.mixPosition, looped.loopStart + d);

    // The next step of 512 passes the end by 511, which stops a channel that does not loop. A
    // stopped channel must not step again, so its position stays where it ended.
    ChannelState& once = play(1, 300, 10, false, 64);
    once.mixPosition = once.sampleEnd - 1;
    sbMixSample();
    EXPECT_EQ(once.mixActive, 0);
    const uint32_t parked = once.mixPosition;
    sbMixSample();
    EXPECT_EQ(once.mixPosition, parked);
}

// A stretch mixed at once, channel by channel, gives the samples and leaves the channels as the
// same number of single samples: with loops crossed, a note ending inside the stretch, a
// channel silent from the start, and divisors that are and are not a power of two.
TEST_F(Mixer, AStretchMixesAsItsSamplesOneByOne) {
    // The factor 131 makes neighbouring bytes differ, and i >> 7 keeps the pattern from repeating
    // every 256 bytes, so a read from a wrong address is likely to change the output.
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
    }
    for (const uint32_t channels : {3u, 4u}) {
        SCOPED_TRACE(channels);
        sequencer.channelCount = channels;
        const auto setUp = [this] {
            play(0, 100, 40, true, 63, 700);     // loops about every 29 samples
            play(1, 2000, 300, false, 45, 999);  // ends after about 153 samples
            play(2, 9000, 5, true, 20, 5000);    // wraps at nearly every step
            channelStates[3] = ChannelState{};   // silent
        };
        setUp();
        std::vector<uint8_t> single(sb::blockLength);
        for (uint8_t& out : single) {
            out = sbMixSample();
        }
        ChannelState after[4];
        std::copy(channelStates, channelStates + 4, after);
        setUp();
        std::vector<uint8_t> stretch(sb::blockLength);
        // Splitting the block at 400 checks that the channel states carry over from one call to
        // the next.
        sbMixSamples(stretch.data(), 400);
        sbMixSamples(stretch.data() + 400, sb::blockLength - 400);
        EXPECT_EQ(stretch, single);
        for (uint32_t i = 0; i < channels; ++i) {
            EXPECT_EQ(channelStates[i].mixActive, after[i].mixActive) << i;
            EXPECT_EQ(channelStates[i].mixPosition, after[i].mixPosition) << i;
        }
    }
}

// A DMA page, a sample region and the sequencer idle on a long row.
class SoundBlasterPath : public testing::Test {
  protected:
    // The linear and physical addresses of the DMA buffer are equal, so what the driver mixes
    // there is what the emulated card fetches. sbConfigure comes last, once port, IRQ and DMA
    // channel are set.
    SoundBlasterPath() : samples(region::musicRegionSize, 0) {
        soundtest::resetChannels(1);
        sequencer.tempo = 125;
        sequencer.speed = 255;
        sequencer.speedCounter = 255;
        sequencer.patternDelay = -1;
        musicRegions = MusicRegions{};
        musicRegions.sampleRegion = samples.data();
        musicRegions.dmaLinear = platform::Machine::dmaPageAddress;
        musicRegions.dmaPhysical = platform::Machine::dmaPageAddress;
        musicRegions.useSoundBlaster = 1;
        musicRegions.loaded = 1;
        sbPort = 0x220;
        sbIrq = 7;
        sbDma = 1;
        sbConfigure();
    }

    std::vector<uint8_t> samples;
};

TEST_F(SoundBlasterPath, ResetAnswersWithAnEmulatedCardAndTimesOutWithout) {
    {
        platform::Machine machine;
        platform::DmaController dma(machine);
        platform::SoundBlaster card(machine, dma, 0x220, 7, 1);
        const uint64_t start = machine.now();
        EXPECT_TRUE(sbReset());
        EXPECT_GE(machine.now() - start, platform::SoundBlaster::resetDelayNs);
        EXPECT_EQ(sampleMemoryBanks, 4);
    }
    // Nothing is attached at 220h, so sbReset has to give up and return false instead of waiting
    // forever.
    platform::Machine empty;
    EXPECT_FALSE(sbReset());
}

// PortTrace stands in for the DMA controller and the card, so the exact order of port accesses can
// be compared. It answers reads of 22Ch with 00h; bit 7 clear there means that the DSP can take a
// byte, so the driver's wait ends at the first read.
TEST_F(SoundBlasterPath, StartProgramsTheDmaControllerThenTheDspInOrder) {
    platform::Machine machine;
    soundtest::PortTrace trace;
    machine.attach(trace, dma::addressPort(0), dma::lastPort);
    machine.attach(trace, dma::pagePorts[2], dma::pagePorts[0]);
    machine.attach(trace, 0x220, 0x220 + hardware::dsp::lastPortOffset);
    // 2A000h splits into page 02h and address A000h, which is sent as 00 and then A0.
    musicRegions.dmaPhysical = 0x2A000;
    // With all lines masked beforehand, the mask read back after sbStart shows what it opened: 7Fh
    // has just bit 7, the card's IRQ, cleared.
    platform::outPort8(pic::masterDataPort, 0xFF);

    sbStart();

    // Channel 1 is masked during set-up and unmasked last. The count is the length less one, 1024
    // - 1 = 03FFh, low byte first. Mode 59h means single transfer, auto-initialise, memory to
    // device, channel 1.
    std::vector<std::string> expected = {
        "out 00A 05", "out 00C 00", "out 083 02", "out 002 00", "out 002 A0",
        "out 003 FF", "out 003 03", "out 00B 59", "out 00A 01",
    };
    // 40h sets the time constant, 256 - 1000000 / 22222 = 211 = D3h; 14h starts a block of 03FFh +
    // 1 bytes; D1h turns the speaker on. D3h is data here, but in the stop sequence below it is
    // the speaker-off command.
    for (const char* dsp : {"40", "D3", "14", "FF", "03", "D1"}) {
        expected.push_back("in 22C 00");
        expected.push_back(std::string("out 22C ") + dsp);
    }
    // The first block is mixed at once, as if the card had interrupted.
    expected.push_back("in 22E 00");
    for (const char* dsp : {"14", "FF", "03"}) {
        expected.push_back("in 22C 00");
        expected.push_back(std::string("out 22C ") + dsp);
    }
    EXPECT_THAT(trace.accesses, ElementsAreArray(expected));
    EXPECT_EQ(platform::inPort8(pic::masterDataPort), 0x7F);
    EXPECT_EQ(samplesPerTick, 444);
    EXPECT_EQ(sbMusicTicks, 3u);    // on samples 1, 445 and 889 of the first block
    EXPECT_EQ(samplesToTick, 309);  // 444 - (1024 - 889)

    trace.accesses.clear();
    sbStop();
    const std::vector<std::string> stop = {"out 00A 05", "out 00C 00", "in 22C 00",
                                           "out 22C D0", "in 22C 00",  "out 22C D3"};
    EXPECT_THAT(trace.accesses, ElementsAreArray(stop));
    EXPECT_EQ(platform::inPort8(pic::masterDataPort), 0xFF);
}

// The expected count is 55555 / tempo, truncated: 55555 / 125 = 444. Tempo 0 counts as 1, which
// avoids a division by zero, and 55555 still fits in 16 bits.
TEST_F(SoundBlasterPath, TempoSetsTheSamplesPerTickAndZeroRunsAsOne) {
    platform::Machine machine;
    platform::DmaController dma(machine);
    platform::SoundBlaster card(machine, dma, 0x220, 7, 1);
    // Inside the loop `samples` is the expected count and hides the fixture's sample memory.
    for (const auto& [tempo, samples] :
         {std::pair<uint8_t, uint16_t>{125, 444}, {255, 217}, {32, 1736}, {1, 55555}, {0, 55555}}) {
        SCOPED_TRACE(tempo);
        sequencer.tempo = tempo;
        sbStart();
        EXPECT_EQ(samplesPerTick, samples);
        sbStop();
    }
}

TEST_F(SoundBlasterPath, StopRestoresTheVectorsOnlyAfterAStart) {
    platform::Machine machine;
    const pmi::InterruptHandler timer = pmi::getVector(timerVector);
    const pmi::InterruptHandler card = pmi::getVector(cardVector);
    // Before a start there are no saved vectors to put back, so this call must leave both in
    // place.
    sbStop();  // as when the show ends before the music started
    EXPECT_EQ(pmi::getVector(timerVector), timer);
    EXPECT_EQ(pmi::getVector(cardVector), card);
    sbStart();
    EXPECT_EQ(pmi::getVector(timerVector), &sbTimerInterrupt);
    EXPECT_EQ(pmi::getVector(cardVector), &sbInterrupt);
    sbStop();
    EXPECT_EQ(pmi::getVector(timerVector), timer);
    EXPECT_EQ(pmi::getVector(cardVector), card);
}

TEST_F(SoundBlasterPath, CardPlaysTheMixedStreamWithoutGaps) {
    platform::Machine machine;
    platform::DmaController dma(machine);
    platform::SoundBlaster card(machine, dma, 0x220, 7, 1);
    soundtest::AudioCapture capture;
    machine.audio().addSink(capture);
    // A looped square wave, so that every block differs from silence.
    for (int i = 0; i < 256; ++i) {
        samples[64 + i] = static_cast<uint8_t>(i < 128 ? 100 : -100);
    }
    ChannelState& channel = channelStates[0];
    channel.volume = 64;
    channel.outputVolume = 63;
    channel.mixActive = 1;
    channel.mixPosition = channel.loopStart = 64 * 512;
    channel.sampleEnd = (64 + 255) * 512 - 1;
    channel.looped = 1;
    channel.mixStep = 512;

    ASSERT_TRUE(sbReset());
    sbStart();
    // Later blocks are started from the card's interrupt, so the handler has to be able to run
    // while time advances.
    platform::enableInterrupts();
    const uint64_t start = machine.now();
    machine.advanceTo(start + second);
    platform::disableInterrupts();

    ASSERT_FALSE(capture.formats.empty());
    EXPECT_EQ(capture.formats.back(), (platform::AudioFormat{22222, 1, 8}));
    EXPECT_NEAR(static_cast<double>(capture.bytes.size()), 22222.0, 256.0);
    EXPECT_EQ(card.underrunSamples(), 0u);
    // 22222 / 1024 = 21.7, so 21 whole blocks fit in the second.
    EXPECT_GE(card.blocksPlayed(), 21u);
    // The first block is the mixer's, not the silence sbStart put in the buffer.
    EXPECT_EQ(capture.bytes[0], 0x80 + 100 * 63 / 64);
    // Output sample 200 reads address 64 + 201 = 265, in the negative half of the wave, which
    // begins at 192.
    EXPECT_EQ(capture.bytes[200], 0x80 - 100 * 63 / 64);
}

}  // namespace
