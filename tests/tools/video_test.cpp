// introtool video: a short recorded run becomes an MP4 with one frame per retrace, every
// picture at its retrace time and the sound in step, on both cards.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/common/files.h"

namespace {

namespace fs = std::filesystem;

using tooltest::Outcome;
using tooltest::run;

const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";

struct Frame {
    // The machine's count of retraces. It need not start at 0 or rise by one, so the test works
    // with the difference from the first frame.
    uint64_t retrace;
    double seconds;  // machine time
};

// Reads the three numbers of each line, skipping empty lines and # comments, and keeps the first
// two with the time turned from nanoseconds into seconds. A missing file gives an empty list,
// which the caller's check on the count catches.
std::vector<Frame> readFrames(const fs::path& dir) {
    std::ifstream in(dir / "frames.txt");
    std::vector<Frame> frames;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            unsigned long long retrace = 0, ns = 0, interrupts = 0;
            std::sscanf(line.c_str(), "%llu %llu %llu", &retrace, &ns, &interrupts);
            frames.push_back({retrace, ns / 1e9});
        }
    }
    return frames;
}

// The first sample louder than a threshold, in seconds from the file's start.
double firstLoudSecond(const std::vector<int>& samples, int threshold, double rate) {
    // The index over the rate is the time, so sample 22050 at 44100 Hz is at 0.5 s. A recording
    // that never passes the threshold gives -1, which is no possible time.
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            return i / rate;
        }
    }
    return -1;
}

// ffprobe's value of one entry of the stream v or a.
double streamEntry(const std::string& file, const char* stream, const char* entry) {
    // The csv=p=0 option leaves the bare value. If ffprobe prints nothing, stod throws and the
    // test fails.
    return std::stod(run("ffprobe -v error -select_streams " + std::string(stream) +
                         " -show_entries stream=" + entry + " -of csv=p=0 " + file)
                         .output);
}

// The parameter is the sound card's name. It goes to --sound and into the directory name, so the
// two runs do not overwrite each other.
class VideoTest : public testing::TestWithParam<const char*> {};

TEST_P(VideoTest, EveryPictureAtItsRetraceAndTheSoundInStep) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "video" / GetParam();
    fs::remove_all(dir);
    // The title, then three seconds of scene 1.
    ASSERT_EQ(run(std::string(INTRO_BINARY) + " --headless --sound " + GetParam() + " --record " +
                  (dir / "run").string() + " --keys 3500:space,6500:esc" + " >/dev/null 2>&1")
                  .exitCode,
              0);
    const std::string mp4 = (dir / "run.mp4").string();
    const Outcome video =
        run(introtool + " video --scale 1 " + (dir / "run").string() + " " + mp4 + " 2>&1");
    ASSERT_EQ(video.exitCode, 0) << video.output;

    const std::vector<Frame> frames = readFrames(dir / "run");
    ASSERT_GT(frames.size(), 100u);
    // The first picture is time zero of the video, so every machine time below is compared after
    // taking this off.
    const double t0 = frames.front().seconds;
    // The average length of a retrace over the whole run: 350 retraces in 5 seconds would give
    // 1/70 s.
    const double retrace = (frames.back().seconds - t0) /
                           static_cast<double>(frames.back().retrace - frames.front().retrace);

    // One video frame per retrace: frame k of the video is retrace first + k.
    std::vector<double> pts;
    std::istringstream packets(run("ffprobe -v error -select_streams v -show_entries "
                                   "packet=pts_time -of csv=p=0 " +
                                   mp4)
                                   .output);
    for (std::string line; std::getline(packets, line);) {
        pts.push_back(std::stod(line));
    }
    // Packets come in decoding order, which differs from display order when the encoder uses
    // B-frames. Only after sorting is pts[k] the time of picture k.
    std::sort(pts.begin(), pts.end());
    const uint64_t lastRetrace = frames.back().retrace - frames.front().retrace;
    // The loop below indexes up to lastRetrace, so there must be at least one more entry than
    // that. More are allowed, as the sound can outlast the pictures.
    ASSERT_GT(pts.size(), lastRetrace);
    EXPECT_EQ(static_cast<double>(pts.size()), streamEntry(mp4, "v", "nb_frames"));
    // Retraces without a recorded picture still take up a video frame, so k can skip values:
    // retrace 14 after a first of 10 is checked against pts[4].
    for (const Frame& frame : frames) {
        const uint64_t k = frame.retrace - frames.front().retrace;
        ASSERT_NEAR(pts[k], frame.seconds - t0, 0.001) << "retrace " << frame.retrace;
    }

    // The video lasts to the end of the sound, and the sound as long as the video.
    std::ifstream index(dir / "run" / "sound.txt");
    std::string wavName;
    uint64_t firstSampleNs = 0;
    uint32_t rate = 0, channels = 0, bits = 0;
    ASSERT_TRUE(index >> wavName >> firstSampleNs >> rate >> channels >> bits);
    const std::vector<uint8_t> wav = tools::readFile((dir / "run" / wavName).string());
    const size_t frameBytes = channels * bits / 8;
    std::vector<int> wavSamples;  // first channel, as signed 16-bit
    // Starts after the 44-byte WAV header. Unsigned 8-bit samples are centred on 128 and scaled by
    // 256, so one loudness threshold fits both sample sizes.
    for (size_t at = 44; at + frameBytes <= wav.size(); at += frameBytes) {
        wavSamples.push_back(bits == 8 ? (wav[at] - 128) * 256
                                       : static_cast<int16_t>(wav[at] | wav[at + 1] << 8));
    }
    // The first sample's time is on the same machine clock as the frames. Adding the length of the
    // sound and taking off t0 gives its end in video time.
    const double soundEnd = firstSampleNs / 1e9 + wavSamples.size() / double(rate) - t0;
    const double videoLength = streamEntry(mp4, "v", "duration");
    const double audioLength = streamEntry(mp4, "a", "duration");
    EXPECT_NEAR(audioLength, videoLength, 0.001);
    // Together these bounds put the end at or after both the sound's end and the last picture's
    // full retrace, and less than one retrace beyond the later of sound and last picture, give or
    // take a millisecond.
    EXPECT_GE(videoLength, soundEnd - 0.001);
    EXPECT_GE(videoLength, frames.back().seconds - t0 + retrace - 0.001);
    EXPECT_LT(videoLength, std::max(soundEnd, frames.back().seconds - t0) + retrace + 0.001);

    // In step: the music's first note sounds in the video when it does in the recording.
    const Outcome decoded =
        run("ffmpeg -v error -i " + mp4 + " -map 0:a -f s16le -ac 1 -ar 44100 -");
    std::vector<int> videoSamples;
    for (size_t at = 0; at + 1 < decoded.output.size(); at += 2) {
        // The low byte must pass through uint8_t: a negative char would set all the high bits and
        // wipe out the other byte. FF 01 has to read as 511.
        videoSamples.push_back(static_cast<int16_t>(static_cast<uint8_t>(decoded.output[at]) |
                                                    decoded.output[at + 1] << 8));
    }
    const double recorded = firstSampleNs / 1e9 - t0 + firstLoudSecond(wavSamples, 2000, rate);
    const double played = firstLoudSecond(videoSamples, 2000, 44100);
    // Without a loud sample the -1 goes into this sum, so two silent tracks cannot pass as being
    // in step.
    EXPECT_GT(recorded, 0.5);
    EXPECT_NEAR(played, recorded, 0.002);
}

INSTANTIATE_TEST_SUITE_P(BothCards, VideoTest, testing::Values("gus", "sb"));

TEST(Video, RefusesARecordingItCannotRead) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "video" / "bad";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // In turn: only a heading, a line with a number missing, a word in place of a number, and a
    // well-formed line whose picture is not in the directory.
    const struct {
        const char* frames;
        const char* message;
    } cases[] = {
        {"# frame time_ns timer_interrupts\n", "frames.txt: no frames recorded"},
        {"1 100\n", "frames.txt:1: a line is 'frame time_ns timer_interrupts'"},
        {"1 x 0\n", "frames.txt:1: 'x' is not a whole number"},
        {"1 100 0\n", "frames.txt:1: its picture"},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of the statement, so the file is complete, and
        // the previous case gone, before the tool starts.
        std::ofstream(dir / "frames.txt") << c.frames;
        const Outcome outcome =
            run(introtool + " video " + dir.string() + " " + (dir / "out.mp4").string() + " 2>&1");
        EXPECT_EQ(outcome.exitCode, 1) << c.frames;
        EXPECT_THAT(outcome.output, testing::HasSubstr(c.message));
        // A refused recording must not leave a partial video behind.
        EXPECT_FALSE(fs::exists(dir / "out.mp4"));
    }
    EXPECT_THAT(run(introtool + " video " + (dir / "none").string() + " x.mp4 2>&1").output,
                testing::HasSubstr("frames.txt: cannot read"));
}

}  // namespace
