// introtool render-song: the song alone, played by the show's music system on each card.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/common/files.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";

// levels has one entry per frame whatever the channel count, so levels.size() / rate is the length
// in seconds for stereo and mono alike.
struct Wav {
    uint32_t rate = 0;
    uint16_t channels = 0, bits = 0;
    std::vector<double> levels;  // first channel, -1..1
};

// Reads the fields at their fixed places in a 44-byte WAV header, little-endian, and takes what
// follows as samples. The file must hold that header in full, with no further chunk before the
// samples.
Wav readWav(const std::string& path) {
    const std::vector<uint8_t> b = tools::readFile(path);
    Wav wav;
    wav.channels = static_cast<uint16_t>(b[22] | b[23] << 8);
    wav.rate = b[24] | b[25] << 8 | b[26] << 16 | static_cast<uint32_t>(b[27]) << 24;
    wav.bits = static_cast<uint16_t>(b[34] | b[35] << 8);
    // Bytes per frame: 2 channels of 16 bits give 4, one channel of 8 bits gives 1. Stepping by it
    // reads the first channel and passes over the second.
    const size_t frame = wav.channels * wav.bits / 8;
    for (size_t at = 44; at + frame <= b.size(); at += frame) {
        // 8-bit WAV samples are unsigned with silence at 128, so byte 0 gives -1 and 255 gives
        // 0.992. 16-bit ones are signed: the cast to int16_t turns FFFFh into -1 before the
        // division.
        wav.levels.push_back(wav.bits == 8
                                 ? (b[at] - 128) / 128.0
                                 : static_cast<int16_t>(b[at] | b[at + 1] << 8) / 32768.0);
    }
    return wav;
}

// Root mean square over the half-open range [from, to), in samples. It needs from < to, as it
// divides by the difference, and to no greater than levels.size().
double rms(const std::vector<double>& levels, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += levels[i] * levels[i];
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(RenderSong, TheShowsSongOnEachCard) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "render-song";
    // A .wav left by an earlier run could otherwise stand in for one that this run failed to
    // write.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const struct {
        const char* card;
        uint32_t rate;
        uint16_t channels, bits;
    } cards[] = {{"gus", 44100, 2, 16}, {"sb", 22222, 1, 8}};
    for (const auto& c : cards) {
        const std::string out = (dir / (std::string(c.card) + ".wav")).string();
        const tooltest::Outcome outcome = tooltest::runWithErrors(
            introtool + " render-song --sound " + c.card + " --seconds=4 " + out);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const Wav wav = readWav(out);
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bits, c.bits);
        EXPECT_NEAR(wav.levels.size() / double(wav.rate), 4.0, 0.05) << c.card;
        // The pads and the synth sound from the first row on.
        EXPECT_GT(rms(wav.levels, wav.rate / 2, wav.rate * 3), 0.02) << c.card;
    }
}

TEST(RenderSong, AScoreOnceThroughItsOrderList) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "render-song-score";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One pattern of 64 rows at speed 6: 384 music ticks of 16 timer interrupts at 800.26 per
    // second, 7.68 s; a note in its first row and silence after its cut in row 32.
    const std::string score = (dir / "tiny.score").string();
    // The cut in row 32 falls at 32 x 6 x 16 / 800.26 = 3.84 s. The loud window below, 0.5 to 3 s,
    // thus lies within the note, and the quiet one, 5 to 7 s, after its end.
    tools::writeFileAtomically(score,
                               std::string("title tiny\nchannels 1\n"
                                           "instrument 1 tone kind=cycle length=64\n"
                                           "pattern a\n00 | C-6 01 64 ...\n32 | === .. .. ...\n"
                                           "end\norder a\n"));
    const std::string out = (dir / "tiny.wav").string();
    const tooltest::Outcome outcome =
        tooltest::runWithErrors(introtool + " render-song --score " + score + " " + out);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const Wav wav = readWav(out);
    EXPECT_NEAR(wav.levels.size() / double(wav.rate), 384 * 16 / 800.26, 0.03);
    EXPECT_GT(rms(wav.levels, wav.rate / 2, wav.rate * 3), 0.02);
    EXPECT_LT(rms(wav.levels, wav.rate * 5, wav.rate * 7), 0.001);

    EXPECT_THAT(tooltest::runWithErrors(introtool + " render-song --sound adlib " + out).output,
                HasSubstr("--sound is gus or sb, not 'adlib'"));
    // The .wav just written serves as a score that does not parse; the message has to name that
    // file and its first line.
    EXPECT_THAT(
        tooltest::runWithErrors(introtool + " render-song --score " + out + " x.wav").output,
        HasSubstr("tiny.wav:1:"));
}

}  // namespace
