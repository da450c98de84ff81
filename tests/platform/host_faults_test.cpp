// Faults the host program meets: a stop signal in the middle of the show, a --record directory
// that cannot be made or is in use, writes that fail, standard streams that are closed, full or
// gone, a missing audio device. Each ends with a clear message and the right exit code; a
// signal ends the run promptly with the terminal on a fresh line and the recording whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string intro = std::string(BINARY_DIR) + "/linux/intro";

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Run in the child after its output is redirected, before the program starts; it is given the
// directory that RECORD stands for.
using ChildSetup = std::function<void(const fs::path& record)>;

// The intro program with its standard output and error in files of a scratch directory.
// RECORD at the start of an argument stands for a directory in it (not yet made).
class HostRun {
  public:
    HostRun(std::vector<std::string> arguments,
            const std::vector<std::pair<std::string, std::string>>& environment = {},
            const ChildSetup& setup = {}) {
        dir_ = fs::temp_directory_path() /
               ("host-faults-" + std::to_string(getpid()) + "-" + std::to_string(runs_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (std::string& argument : arguments) {
            if (argument.rfind("RECORD", 0) == 0) {
                argument.replace(0, 6, record().string());
            }
        }
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            if (!freopen((dir_ / "out").c_str(), "w", stdout) ||
                !freopen((dir_ / "err").c_str(), "w", stderr)) {
                _exit(126);
            }
            if (setup) {
                setup(record());
            }
            std::vector<char*> argv{const_cast<char*>(intro.c_str())};
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(intro.c_str(), argv.data());
            _exit(127);
        }
    }
    ~HostRun() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    void signal(int number) const { kill(pid_, number); }

    // The exit code, or -1 if the program has not ended within `limit` (it is then killed).
    int wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output() const { return readWhole(dir_ / "out"); }
    std::string errors() const { return readWhole(dir_ / "err"); }
    const fs::path& dir() const { return dir_; }
    fs::path record() const { return dir_ / "record"; }

  private:
    static inline int runs_ = 0;
    fs::path dir_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Waits until the show has printed its progress line, so that the signal lands in the show.
bool waitForShow(const HostRun& run) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        if (run.output().find("lumenstorm") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The recording in a directory is whole: a picture for every line of frames.txt and a line for
// every picture, and a WAV header that tells the size of its data.
void expectWholeRecording(const fs::path& directory) {
    std::ifstream frames(directory / "frames.txt");
    std::string line;
    ASSERT_TRUE(std::getline(frames, line));
    EXPECT_EQ(line, "# frame time_ns timer_interrupts");
    std::set<std::string> listed;
    while (std::getline(frames, line)) {
        unsigned long long frame = 0, timeNs = 0, interrupts = 0;
        char rest = 0;
        ASSERT_EQ(
            std::sscanf(line.c_str(), "%llu %llu %llu%c", &frame, &timeNs, &interrupts, &rest), 3)
            << "frames.txt: " << line;
        char name[32];
        std::snprintf(name, sizeof name, "%06llu.png", frame);
        listed.insert(name);
    }
    std::set<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().extension() == ".png") {
            pictures.insert(entry.path().filename().string());
        }
    }
    EXPECT_FALSE(pictures.empty());
    EXPECT_EQ(listed, pictures);
    if (fs::exists(directory / "sound.wav")) {
        const std::string wav = readWhole(directory / "sound.wav");
        ASSERT_GE(wav.size(), 44u);
        const auto byte = [&](size_t at) { return uint32_t{static_cast<uint8_t>(wav[at])}; };
        const uint32_t data = byte(40) | byte(41) << 8 | byte(42) << 16 | byte(43) << 24;
        EXPECT_EQ(data, wav.size() - 44) << "the header's data size";
    }
}

// Waits until the recording has its first picture, so that the signal lands in the show.
bool waitForPictures(const HostRun& run) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(run.record(), error)) {
            if (entry.path().extension() == ".png") {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheRunPromptlyWithItsCodeOnAFreshLineAndTheRecordingWhole) {
    const int number = GetParam();
    HostRun run({"--headless", "--record", "RECORD"});
    ASSERT_TRUE(waitForShow(run));
    ASSERT_TRUE(waitForPictures(run));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = Clock::now();
    run.signal(number);
    EXPECT_EQ(run.wait(std::chrono::seconds(5)), 128 + number);
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3));
    const std::string output = run.output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n') << "the shell's prompt starts on its own line";
    EXPECT_EQ(output.find("and remember"), std::string::npos) << "ended before the farewell";
    expectWholeRecording(run.record());
}

INSTANTIATE_TEST_SUITE_P(Host, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// --record given a directory it must not use: one line before the show starts.
struct RecordDirectoryCase {
    const char* name;
    std::vector<std::string> arguments;
    ChildSetup setup;
    int exitCode;
    std::string error;  // how the line begins; RECORD stands for the directory
};

void PrintTo(const RecordDirectoryCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordDirectory : public ::testing::TestWithParam<RecordDirectoryCase> {};

TEST_P(RecordDirectory, IsRefusedInOneLineBeforeTheShowStarts) {
    const RecordDirectoryCase& c = GetParam();
    HostRun run(c.arguments, {}, c.setup);
    EXPECT_EQ(run.wait(std::chrono::seconds(30)), c.exitCode);
    EXPECT_EQ(run.output(), "") << "nothing of the show before the error";
    const std::string errors = run.errors();
    std::string error = c.error;
    if (const size_t at = error.find("RECORD"); at != std::string::npos) {
        error.replace(at, 6, run.record().string());
    }
    EXPECT_EQ(errors.rfind(error, 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Host, RecordDirectory,
    ::testing::Values(RecordDirectoryCase{"ThatCannotBeMade",
                                          {"--headless", "--record", "RECORD/frames"},
                                          [](const fs::path& record) {
                                              std::ofstream(record)
                                                  << "a file where a directory should be";
                                          },
                                          1,
                                          "intro: RECORD/frames: cannot create"},
                      // An earlier recording's pictures would stand beside the new frames.txt.
                      RecordDirectoryCase{"InUse",
                                          {"--headless", "--record", "RECORD"},
                                          [](const fs::path& record) {
                                              fs::create_directories(record);
                                              std::ofstream(record / "000071.png")
                                                  << "an earlier picture";
                                          },
                                          1,
                                          "intro: RECORD: is not empty"},
                      // Not a directory named --keys.
                      RecordDirectoryCase{
                          "AnOptionInItsPlace",
                          {"--headless", "--record", "--keys", "2000:esc"},
                          [](const fs::path&) {},
                          2,
                          "intro: --record needs a value, not the option \"--keys\""}),
    [](const ::testing::TestParamInfo<RecordDirectoryCase>& info) { return info.param.name; });

// A write that fails in the middle of the show (a file grown past the process's file size
// limit, as on a full disk) ends the run promptly with one line naming the file, without
// unwinding through the show, and never with exit code 0.
struct WriteFaultCase {
    const char* name;
    const char* sound;
    rlim_t fileSizeLimit;
    const char* file;  // the file that cannot be written
    const char* error;
};

void PrintTo(const WriteFaultCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordingWrite : public ::testing::TestWithParam<WriteFaultCase> {};

TEST_P(RecordingWrite, ThatFailsEndsTheShowWithOneLineNamingTheFile) {
    const WriteFaultCase& c = GetParam();
    HostRun run({"--headless", "--sound", c.sound, "--record", "RECORD"}, {}, [&](const fs::path&) {
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    });
    EXPECT_EQ(run.wait(std::chrono::seconds(120)), 1);
    const std::string errors = run.errors();
    EXPECT_EQ(errors.rfind("intro: " + (run.record() / c.file).string() + ": " + c.error, 0), 0u)
        << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(run.output().find("and remember"), std::string::npos) << "stopped before the end";
}

INSTANTIATE_TEST_SUITE_P(
    Host, RecordingWrite,
    ::testing::Values(
        WriteFaultCase{"Sound", "gus", 300 * 1024, "sound.wav", "cannot write: File too large"},
        // Every picture is below 34 KB; frames.txt passes 40 KB after some 1,800 of them.
        WriteFaultCase{"FramesList", "none", 40 * 1024, "frames.txt",
                       "cannot write: File too large"},
        // The first picture is 22 KB.
        WriteFaultCase{"Picture", "none", 16 * 1024, "000001.png", "cannot write PNG"}),
    [](const ::testing::TestParamInfo<WriteFaultCase>& info) { return info.param.name; });

// Standard streams that are closed, full or gone: the console text never lands in a file of
// the recording, a reader that goes away ends the echo but not the run, and a stream that
// cannot be written is one line on standard error and exit code 1.
struct StreamCase {
    const char* name;
    std::vector<std::string> arguments;
    ChildSetup setup;
    int exitCode;
    const char* error;  // how the one line on standard error begins; "" for none
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class StandardStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, NeitherLoseTheRecordingNorFailSilently) {
    const StreamCase& c = GetParam();
    HostRun run(c.arguments, {}, c.setup);
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), c.exitCode);
    const std::string errors = run.errors();
    if (*c.error == '\0') {
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
    if (fs::exists(run.record())) {
        expectWholeRecording(run.record());
    }
}

const std::vector<std::string> shortRecordedRun = {"--headless", "--keys", "500:space,2500:esc",
                                                   "--record", "RECORD"};

INSTANTIATE_TEST_SUITE_P(
    Host, StandardStreams,
    ::testing::Values(StreamCase{"OutputClosed", shortRecordedRun,
                                 [](const fs::path&) { close(STDOUT_FILENO); }, 0, ""},
                      StreamCase{"OutputReaderGone", shortRecordedRun,
                                 [](const fs::path&) {
                                     int ends[2];
                                     if (pipe(ends) != 0) {
                                         _exit(126);
                                     }
                                     dup2(ends[1], STDOUT_FILENO);
                                     close(ends[0]);
                                     close(ends[1]);
                                 },
                                 0, ""},
                      StreamCase{"OutputFull",
                                 {"--headless", "--keys", "500:space,2500:esc"},
                                 [](const fs::path&) { freopen("/dev/full", "w", stdout); },
                                 1,
                                 "intro: standard output: cannot write: No space left on device"},
                      StreamCase{"HelpToAFullOutput",
                                 {"--help"},
                                 [](const fs::path&) { freopen("/dev/full", "w", stdout); },
                                 1,
                                 "intro: standard output: cannot write: No space left on device"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// The show reads ULTRASND and BLASTER at fixed character positions; where the machine's card
// is not where that reading puts it, the show will be silent, and one line says so first.
struct SoundSettingsCase {
    const char* name;
    std::pair<std::string, std::string> variable;
    std::vector<std::string> arguments;
    const char* warning;  // the line on standard error, "" for none
};

void PrintTo(const SoundSettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class SoundSettings : public ::testing::TestWithParam<SoundSettingsCase> {};

TEST_P(SoundSettings, ThatTheShowReadsOtherwiseThanTheCardAreOneLine) {
    const SoundSettingsCase& c = GetParam();
    std::vector<std::string> arguments = {"--headless", "--keys", "500:space,1000:esc"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    HostRun run(arguments, {c.variable});
    EXPECT_EQ(run.wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(run.errors(), *c.warning == '\0' ? std::string() : std::string(c.warning) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Host, SoundSettings,
    ::testing::Values(
        SoundSettingsCase{"UltrasndTooShort",
                          {"ULTRASND", "240"},
                          {"--sound", "gus"},
                          "intro: ULTRASND=240: the show reads port 220h from it, but the card is "
                          "at 240h; the show will play silent"},
        SoundSettingsCase{"UltrasndPortNotADigit",
                          {"ULTRASND", "2A0,1,1,11,7"},
                          {"--sound", "gus"},
                          "intro: ULTRASND=2A0,1,1,11,7: the show reads port 220h from it, but the "
                          "card is at 2A0h; the show will play silent"},
        SoundSettingsCase{"BlasterTwoDigitIrq",
                          {"BLASTER", "A220 I10 D1 T3"},
                          {"--sound", "sb"},
                          "intro: BLASTER=A220 I10 D1 T3: the show reads port 220h irq 7 dma 1 "
                          "from it, but the card is at port 220h irq 10 dma 1; the show will play "
                          "silent"},
        SoundSettingsCase{"Agreeing", {"ULTRASND", "260,1,1,5,7"}, {"--sound", "gus"}, ""},
        SoundSettingsCase{"CardLeftOut", {"ULTRASND", "240"}, {"--sound", "gus", "--no-card"}, ""}),
    [](const ::testing::TestParamInfo<SoundSettingsCase>& info) { return info.param.name; });

// A window (SDL's offscreen driver stands for a display) without any audio device: the show
// plays silent to the end of its keys, says so in one line (ALSA, finding no sound card, would
// print its own eight before it), and exits as usual. Leak checks are off in the program, as
// for every window run: the display libraries that the driver loads and unloads keep
// allocations that cannot be told from ours.
class AudioDevice : public ::testing::TestWithParam<const char*> {};

TEST_P(AudioDevice, MissingPlaysSilentAndSaysSoInOneLine) {
    const std::string driver = GetParam();
    if (driver == "alsa" && fs::exists("/dev/snd")) {
        GTEST_SKIP() << "this machine has a sound card";
    }
    HostRun run({"--keys", "500:space,2500:esc"},
                {{"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", driver},
                 {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), 0) << run.errors();
    const std::string output = run.output();
    EXPECT_NE(output.find("and remember: we can do better.."), std::string::npos) << output;
    const std::string errors = run.errors();
    EXPECT_EQ(errors.rfind("intro: no audio device", 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

INSTANTIATE_TEST_SUITE_P(Host, AudioDevice, ::testing::Values("no-such-driver", "alsa"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'a' ? "Alsa" : "UnknownDriver");
                         });

// A window on a display whose connection is cut (another client kills ours, as a display
// server that ends would): one line of the program's own instead of Xlib's report, exit 1,
// and the terminal on a fresh line.
TEST(Display, ALostConnectionIsOneLine) {
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
        GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    const fs::path dir = fs::temp_directory_path() / ("display-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string script =
        "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " + intro + " --keys 500:space >" +
        (dir / "out").string() + " 2>" + (dir / "err").string() +
        " & pid=$!; xdotool search --sync --name lumenstorm windowkill >/dev/null 2>&1; "
        "wait $pid; echo $? >" +
        (dir / "code").string();
    const std::string command =
        "timeout 120 " + std::string(SOURCE_DIR) + "/scripts/on-own-display sh -c '" + script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(readWhole(dir / "code"), "1\n");
    EXPECT_EQ(readWhole(dir / "err"), "intro: the connection to the display was lost\n");
    const std::string output = readWhole(dir / "out");
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    fs::remove_all(dir);
}

}  // namespace
