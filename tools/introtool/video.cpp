// video: a recorded run (intro --record DIR) as an MP4, through ffmpeg. The video runs at the
// retrace rate, one frame per retrace, each showing the latest picture recorded at or before
// it (a sequence of links to the pictures), so every picture appears at its retrace time; the
// sound is placed by its first sample's machine time from sound.txt.
//
// The video starts with the first recorded picture (its retrace becomes t = 0) and lasts until
// the later of one retrace after the last picture and the end of the sound; the sound is cut or
// padded with silence to the same length.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/introtool/video.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that ffmpeg
// inherits the tool's environment.
extern char** environ;

namespace introtool {
namespace {

namespace fs = std::filesystem;

// Declared ahead because the command object stores it and its body in turn reads the command
// object.
int videoCommand(int argc, char** argv);

const tools::Command command{
    "video", "[--scale N] DIR OUT.mp4",
    "turns a recording (intro --headless --record DIR) into an MP4 through ffmpeg, every "
    "picture at its retrace time and the sound in step",
    videoCommand,
    "The picture is scaled to 320N x 240N with sharp pixels (4:3; N = 1..8, default 3) and\n"
    "encoded with H.264, the sound with AAC at 44,100 Hz. The video's t = 0 is the first\n"
    "recorded picture; sound.txt gives the machine time of each WAV file's first sample.\n"};
const tools::CommandRegistrar registrar(command);

// About 14.27 ms, used when a run has a single picture and so no interval to measure.
constexpr double defaultRetraceNs = 1e9 / 70.086;
constexpr uint32_t audioRate = 44100;

// Lines of a text file without '#' comments and blank lines, each split into words.
std::vector<std::vector<std::string>> readTable(const std::string& path) {
    std::istringstream in(tools::readTextFile(path));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        // Only a '#' in the first column starts a comment; later in a line it is kept as part of a
        // word. A line of nothing but spaces passes this test and is dropped below, when it yields
        // no words.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) {
            row.push_back(word);
        }
        if (!row.empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

uint64_t wholeNumber(const std::string& text, const std::string& path, int line) {
    // Nineteen digits are at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so stoull cannot overflow. Signs and decimal points fail the digit
    // test.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
        tools::failAt(path, line, "'" + text + "' is not a whole number");
    }
    return std::stoull(text);
}

// Runs a program with these arguments (no shell), waits, returns its exit code.
int runProgram(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings in `arguments`, which must stay unchanged until the program
    // has been started. The closing null pointer is how the spawn call finds the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH and returns the error number itself instead of setting errno.
    // As no shell is involved, the semicolons and brackets of the filter text need no quoting.
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        throw tools::ToolError("video: cannot run " + arguments[0] + ": " + std::strerror(error) +
                               " (install the ffmpeg package)");
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended; EINTR therefore means wait
    // again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw tools::ToolError("video: waiting for " + arguments[0] + ": " +
                                   std::strerror(errno));
        }
    }
    // A child killed by a signal has no exit code, so it gets the shell's convention of 128 plus
    // the signal number: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A temporary directory that is removed with everything in it.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "introtool-video-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // real name is known only afterwards. If it fails, the constructor throws, the destructor
        // does not run and there is nothing to remove.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw tools::ToolError(std::string("video: cannot make a temporary directory: ") +
                                   std::strerror(errno));
        }
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // Takes an error code so that the destructor does not throw on a file system error.
        // Removing a symbolic link leaves its target alone, so the recorded pictures survive.
        fs::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// "file:" keeps ffmpeg from reading a name as a protocol or an option.
std::string ffmpegFile(const fs::path& path) {
    return "file:" + fs::absolute(path).string();
}

int videoCommand(int argc, char** argv) {
    int scale = 3;
    const tools::Arguments given = tools::parseArguments(command, argc, argv, {"--scale"}, 2);
    for (const auto& [option, value] : given.options) {  // --scale
        // Comparing a single character also refuses forms such as 08, +3 and 10.
        if (value.size() != 1 || value[0] < '1' || value[0] > '8') {
            throw tools::ToolError("video: --scale is a whole number 1..8, not '" + value + "'");
        }
        scale = value[0] - '0';
    }
    const std::vector<std::string>& positional = given.positional;
    // The whole recording is read and checked before any link is made or ffmpeg is started.
    const RecordedRun run = readRecordedRun(positional[0]);
    const fs::path out = positional[1];

    // Must live until ffmpeg has finished, since ffmpeg reads its pictures through the links in
    // here. An exception on the way out also removes it.
    TemporaryDirectory temporary;
    // One link per retrace of the video to the picture it shows.
    const uint64_t frameCount = run.frameCount();
    // Index of the picture on show. It only moves forward, which works because the frames are in
    // strictly rising retrace order.
    size_t shown = 0;
    for (uint64_t k = 0; k < frameCount; ++k) {
        const uint64_t retrace = run.frames.front().retrace + k;
        // With pictures at retraces 100 and 103, frames 0 to 2 show the first and frame 3 the
        // second. The bound is tested first, so the last picture stays on show for as long as the
        // sound goes on.
        while (shown + 1 < run.frames.size() && run.frames[shown + 1].retrace <= retrace) {
            ++shown;
        }
        char name[32];
        // Numbers from zero without gaps, in eight digits, to match the %08d pattern and start
        // number given to ffmpeg.
        std::snprintf(name, sizeof name, "%08llu.png", static_cast<unsigned long long>(k));
        std::error_code error;
        // The target is made absolute because a relative one would be resolved from the temporary
        // directory, not from the working directory.
        fs::create_symlink(fs::absolute(run.frames[shown].picture), temporary.path() / name, error);
        if (error) {
            throw tools::ToolError("video: cannot link in " + temporary.path().string() + ": " +
                                   error.message());
        }
    }
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.9f", run.framesPerSecond());

    // The pictures are input 0, so the sounds that follow start at input 1. -nostdin keeps ffmpeg
    // off the terminal's input, and -y lets it replace a partial file left from an earlier run.
    std::vector<std::string> arguments = {"ffmpeg",
                                          "-nostdin",
                                          "-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-y",
                                          "-f",
                                          "image2",
                                          "-framerate",
                                          rate,
                                          "-start_number",
                                          "0",
                                          "-i",
                                          ffmpegFile(temporary.path()) + "/%08d.png"};
    for (const RecordedSound& sound : run.sounds) {
        arguments.insert(arguments.end(), {"-i", ffmpegFile(sound.path)});
    }
    // At scale 3 this is 960:720. Nearest-neighbour scaling keeps the pixel edges hard, and
    // setsar=1 marks the pixels as square, so players show the size as it is.
    std::string filter = "[0:v]scale=" + std::to_string(320 * scale) + ":" +
                         std::to_string(240 * scale) + ":flags=neighbor,setsar=1[v]";
    const uint64_t totalSamples = run.lengthSamples(audioRate);
    if (run.sounds.empty()) {
        // Endless silence, cut to length below, so that the [sound] output exists for a silent run
        // too.
        filter += ";anullsrc=r=" + std::to_string(audioRate) + ":cl=stereo[a]";
    } else {
        std::string mix;
        for (size_t i = 0; i < run.sounds.size(); ++i) {
            const std::string label = "[s" + std::to_string(i) + "]";
            // Input 0 is the pictures, hence i + 1. Resampling comes before the shift, so that the
            // offset can be counted in samples at audioRate.
            filter += ";[" + std::to_string(i + 1) + ":a]aresample=" + std::to_string(audioRate) +
                      ",aformat=sample_fmts=fltp:channel_layouts=stereo";
            const int64_t offset = run.soundOffsetSamples(i, audioRate);
            // A sound starting 10 ms after the first picture has offset 441 and is delayed by that
            // many samples on all channels. One starting 10 ms before it has offset -441 and loses
            // its first 441 samples; its timestamps are then reset, because atrim leaves them as
            // they were.
            if (offset >= 0) {
                filter += ",adelay=delays=" + std::to_string(offset) + "S:all=1";
            } else {
                filter +=
                    ",atrim=start_sample=" + std::to_string(-offset) + ",asetpts=PTS-STARTPTS";
            }
            filter += label;
            mix += label;
        }
        // normalize=0 keeps amix from scaling the inputs down. apad then continues the mix with
        // endless silence, so a short sound still fills the video.
        filter += ";" + mix + "amix=inputs=" + std::to_string(run.sounds.size()) +
                  ":normalize=0:duration=longest[m];[m]apad[a]";
    }
    // Both branches end in a stream [a] that does not stop by itself; this cut gives it exactly
    // the video's length.
    filter += ";[a]atrim=end_sample=" + std::to_string(totalSamples) + "[sound]";
    // Written beside the output, so the final rename stays within one directory and an earlier
    // OUT.mp4 is kept until ffmpeg succeeds. The .mp4 ending tells ffmpeg which container to
    // write.
    const fs::path partial = out.string() + ".partial.mp4";
    // yuv420p needs even dimensions, which every multiple of 320 by 240 has. The timescale of
    // 1000000 counts frame times in microseconds, fine enough for a retrace period that is not a
    // whole number of milliseconds.
    arguments.insert(arguments.end(), {"-filter_complex",
                                       filter,
                                       "-map",
                                       "[v]",
                                       "-map",
                                       "[sound]",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "veryfast",
                                       "-crf",
                                       "14",
                                       "-pix_fmt",
                                       "yuv420p",
                                       "-c:a",
                                       "aac",
                                       "-b:a",
                                       "192k",
                                       "-ar",
                                       std::to_string(audioRate),
                                       "-movflags",
                                       "+faststart",
                                       "-video_track_timescale",
                                       "1000000",
                                       ffmpegFile(partial)});
    const int status = runProgram(arguments);
    if (status != 0) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw tools::ToolError("video: ffmpeg failed with exit code " + std::to_string(status));
    }
    std::error_code error;
    fs::rename(partial, out, error);
    if (error) {
        fs::remove(partial, error);
        throw tools::ToolError("video: cannot write " + out.string());
    }
    std::printf("%s: %llu frames at %s per second (%zu pictures), %.3f s\n", out.string().c_str(),
                static_cast<unsigned long long>(frameCount), rate, run.frames.size(),
                static_cast<double>(totalSamples) / audioRate);
    return 0;
}

}  // namespace

RecordedRun readRecordedRun(const std::string& directory) {
    RecordedRun run;
    const fs::path dir = directory;
    const std::string framesPath = (dir / "frames.txt").string();
    const auto rows = readTable(framesPath);
    int line = 0;
    for (const auto& row : rows) {
        ++line;
        if (row.size() != 3) {
            tools::failAt(framesPath, line, "a line is 'frame time_ns timer_interrupts'");
        }
        RecordedFrame frame;
        frame.retrace = wholeNumber(row[0], framesPath, line);
        frame.timeNs = wholeNumber(row[1], framesPath, line);
        char name[32];
        // Pads to six digits, so retrace 75 is looked up as 000075.png; longer numbers keep all
        // their digits.
        std::snprintf(name, sizeof name, "%06llu.png",
                      static_cast<unsigned long long>(frame.retrace));
        frame.picture = (dir / name).string();
        // Both columns must rise strictly. The unsigned subtractions for the period below then
        // cannot wrap or give a zero divisor, and the video command can walk the frames in one
        // forward pass.
        if (!run.frames.empty() && (frame.retrace <= run.frames.back().retrace ||
                                    frame.timeNs <= run.frames.back().timeNs)) {
            tools::failAt(framesPath, line, "the frames are not in time order");
        }
        if (!fs::is_regular_file(frame.picture)) {
            tools::failAt(framesPath, line, "its picture " + frame.picture + " is missing");
        }
        run.frames.push_back(frame);
    }
    // The methods of RecordedRun take frames.front() and frames.back() without checking, so an
    // empty run must not get past here.
    if (run.frames.empty()) {
        tools::failAt(framesPath, 0, "no frames recorded");
    }
    run.retraceNs = defaultRetraceNs;
    if (run.frames.size() > 1) {
        const RecordedFrame& first = run.frames.front();
        const RecordedFrame& last = run.frames.back();
        // Divides by the retraces passed, not by the number of pictures, so retraces without a
        // picture do not distort the period. Retraces 100 and 170 recorded one second apart give
        // about 14,285,714 ns, or 70 per second.
        run.retraceNs =
            static_cast<double>(last.timeNs - first.timeNs) / (last.retrace - first.retrace);
    }

    const fs::path soundIndex = dir / "sound.txt";
    // Without an index the run is taken as silent, and `sounds` stays empty.
    if (fs::exists(soundIndex)) {
        const std::string indexPath = soundIndex.string();
        line = 0;
        for (const auto& row : readTable(indexPath)) {
            ++line;
            if (row.size() != 5 || row[0].find('/') != std::string::npos) {
                tools::failAt(indexPath, line,
                              "a line is 'FILE first_sample_ns sample_rate channels bits'");
            }
            RecordedSound sound;
            sound.path = (dir / row[0]).string();
            sound.firstSampleNs = wholeNumber(row[1], indexPath, line);
            sound.sampleRate = static_cast<uint32_t>(wholeNumber(row[2], indexPath, line));
            const uint64_t channels = wholeNumber(row[3], indexPath, line);
            const uint64_t bits = wholeNumber(row[4], indexPath, line);
            // These limits also protect later divisions: the sample rate is a divisor in
            // frameCount(), and the bytes per sample frame are one below.
            if (sound.sampleRate == 0 || (channels != 1 && channels != 2) ||
                (bits != 8 && bits != 16)) {
                tools::failAt(indexPath, line, "not a format the recorder writes");
            }
            std::error_code error;
            const uint64_t bytes = fs::file_size(sound.path, error);
            if (error || bytes < 44) {
                tools::failAt(indexPath, line, sound.path + " is missing or empty");
            }
            // Counts everything after a 44-byte WAV header as samples. A 16-bit stereo file of
            // 176,444 bytes has 176,400 / 4 = 44,100 sample frames; an incomplete one at the end
            // is dropped.
            sound.frames = (bytes - 44) / (channels * bits / 8);
            run.sounds.push_back(sound);
        }
    }
    return run;
}

uint64_t RecordedRun::frameCount() const {
    // The last picture gets one full retrace on screen; a sound that ends later moves the end
    // further out.
    double end = static_cast<double>(frames.back().timeNs) + retraceNs;
    for (const RecordedSound& sound : sounds) {
        end = std::max(end, static_cast<double>(sound.firstSampleNs) +
                                1e9 * static_cast<double>(sound.frames) / sound.sampleRate);
    }
    // Rounds up so that the end is covered. The small subtraction absorbs floating-point error: a
    // silent run with pictures at retraces 100 and 103 spans 4 periods, and a result a hair above
    // 4 must not become 5 frames.
    return static_cast<uint64_t>(
        std::ceil((end - static_cast<double>(frames.front().timeNs)) / retraceNs - 1e-9));
}

double RecordedRun::framesPerSecond() const {
    return 1e9 / retraceNs;
}

uint64_t RecordedRun::lengthSamples(uint32_t rate) const {
    // Derived from the whole number of frames, not from the raw end time, so that sound and
    // picture stop together: 70 frames of 1/70 s give 44,100 samples at 44,100 Hz.
    return static_cast<uint64_t>(
        std::llround(static_cast<double>(frameCount()) * retraceNs * rate / 1e9));
}

int64_t RecordedRun::soundOffsetSamples(size_t i, uint32_t rate) const {
    // Both times become floating point before the subtraction, because the unsigned values would
    // wrap when the sound starts before the first picture. The index must be below sounds.size().
    const double offsetNs =
        static_cast<double>(sounds[i].firstSampleNs) - static_cast<double>(frames.front().timeNs);
    return std::llround(offsetNs * rate / 1e9);
}

}  // namespace introtool
