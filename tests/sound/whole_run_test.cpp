// The show headless on each card: the sound is there, keeps the song's tempo and flows
// without gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "intro/run_show.h"
#include "music/gus_driver.h"
#include "music/sb_driver.h"
#include "pc/machine.h"
#include "pc/sound/dma_controller.h"
#include "pc/sound/gravis_ultrasound.h"
#include "pc/sound/sound_blaster.h"
#include "pmi/emulated_interface.h"

namespace {

// Every write of the cards, with the time of its first frame.
class StreamCheck : public platform::AudioSink {
  public:
    platform::AudioFormat current{};
    std::vector<platform::AudioFormat> formats;
    uint64_t frames = 0;
    uint64_t expectedNextNs = 0;
    uint64_t worstGapNs = 0;  // largest distance between a write and the end of the one before
    double sumOfSquares = 0;
    uint64_t loudFrames = 0;

    void format(const platform::AudioFormat& format) override {
        formats.push_back(format);
        current = format;
        frames = 0;
    }
    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override {
        const uint64_t count = bytes / current.frameBytes();
        if (frames != 0) {
            const uint64_t gap =
                timeNs > expectedNextNs ? timeNs - expectedNextNs : expectedNextNs - timeNs;
            worstGapNs = std::max(worstGapNs, gap);
        }
        for (size_t i = 0; i < bytes; i += current.frameBytes()) {
            const double level = current.bits == 8
                                     ? (data[i] - 128) / 128.0
                                     : static_cast<int16_t>(data[i] | data[i + 1] << 8) / 32768.0;
            sumOfSquares += level * level;
            loudFrames += std::fabs(level) > 0.01;
        }
        frames += count;
        expectedNextNs = timeNs + static_cast<uint64_t>(1e9 * count / current.sampleRate);
    }
    double rms() const { return frames == 0 ? 0 : std::sqrt(sumOfSquares / frames); }
};

// Music ticks counted at every retrace, to measure the tempo over the show.
class TickSampler : public platform::Frontend {
  public:
    explicit TickSampler(const uint32_t& ticks) : ticks_(ticks) {}
    void retrace(const platform::Picture& picture) override {
        samples.push_back({picture.timeNs, ticks_});
    }
    struct Sample {
        uint64_t timeNs;
        uint32_t ticks;
    };
    std::vector<Sample> samples;

    // Ticks per second between the first retrace after the first tick and the last one.
    double ticksPerSecond() const {
        size_t first = 0;
        while (first < samples.size() && samples[first].ticks == 0) {
            ++first;
        }
        if (first + 2 >= samples.size()) {
            return 0;
        }
        const Sample& a = samples[first];
        const Sample& b = samples.back();
        return (b.ticks - a.ticks) * 1e9 / static_cast<double>(b.timeNs - a.timeNs);
    }

  private:
    const uint32_t& ticks_;
};

platform::MachineSettings settingsFor(const std::string& variable) {
    platform::MachineSettings settings;
    settings.environment = {variable};
    settings.keys = {platform::spaceAfterTitle()};
    settings.noSoundCard = true;  // the test puts the card in itself, to look at it
    return settings;
}

// The whole show on MACHINE: one stream in FORMAT, loud for at least a quarter of it and without
// a gap of a sample; the music's ticks per second as the driver counts them in TICKS.
double expectSteadyStream(platform::Machine& machine, uint32_t& ticks,
                          const platform::AudioFormat& format) {
    StreamCheck stream;
    machine.audio().addSink(stream);
    ticks = 0;
    TickSampler sampler(ticks);
    machine.addFrontend(sampler);

    EXPECT_EQ(pmi::run(machine, runShow), 0);

    EXPECT_EQ(stream.formats, std::vector<platform::AudioFormat>{format});
    EXPECT_GT(stream.rms(), 0.01);
    EXPECT_GT(stream.loudFrames, stream.frames / 4);
    EXPECT_LT(stream.worstGapNs, 1'000'000'000 / format.sampleRate);
    return sampler.ticksPerSecond();
}

TEST(WholeRun, GravisPathPlaysAt44100AndFiftyTicksPerSecond) {
    platform::Machine machine(settingsFor("ULTRASND=240,1,1,11,7"));
    platform::GravisUltrasound card(machine, 0x240);
    const double ticksPerSecond =
        expectSteadyStream(machine, gusVoiceUpdates, platform::AudioFormat{44100, 2, 16});
    // 800.26 interrupts per second, a music tick every 16.
    EXPECT_NEAR(ticksPerSecond, 1193182.0 / 1491 / 16, 0.05);
}

TEST(WholeRun, SoundBlasterPathStreamsTheDmaBufferWithoutUnderruns) {
    platform::Machine machine(settingsFor("BLASTER=A220 I7 D1 T3"));
    platform::DmaController dma(machine);
    platform::SoundBlaster card(machine, dma, 0x220, 7, 1);
    const double ticksPerSecond =
        expectSteadyStream(machine, sbMusicTicks, platform::AudioFormat{22222, 1, 8});
    EXPECT_EQ(card.underrunSamples(), 0u);
    // 444 samples of 45 us per tick.
    EXPECT_NEAR(ticksPerSecond, 1e9 / (444 * 45'000.0), 0.05);
}

}  // namespace
