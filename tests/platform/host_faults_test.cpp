// Faults the host program meets: a stop signal in the middle of the show, a --record directory
// that cannot be made, a missing audio device. Each ends with a clear message and the right
// exit code; a signal ends the run promptly with the terminal on a fresh line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// The intro program with its standard output and error in files of a scratch directory.
class HostRun {
  public:
    HostRun(const std::vector<std::string>& arguments,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        dir_ = fs::temp_directory_path() /
               ("host-faults-" + std::to_string(getpid()) + "-" + std::to_string(runs_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [name, value] : environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            if (!freopen((dir_ / "out").c_str(), "w", stdout) ||
                !freopen((dir_ / "err").c_str(), "w", stderr)) {
                _exit(126);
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

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheRunPromptlyWithItsCodeOnAFreshLine) {
    const int number = GetParam();
    HostRun run({"--headless"});
    ASSERT_TRUE(waitForShow(run));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto sent = Clock::now();
    run.signal(number);
    EXPECT_EQ(run.wait(std::chrono::seconds(5)), 128 + number);
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(3));
    const std::string output = run.output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n') << "the shell's prompt starts on its own line";
    EXPECT_EQ(output.find("and remember"), std::string::npos) << "ended before the farewell";
}

INSTANTIATE_TEST_SUITE_P(Host, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? std::string("Interrupt")
                                                         : std::string("Terminate");
                         });

TEST(RecordDirectory, ThatCannotBeMadeIsOneLineBeforeTheShowStarts) {
    const fs::path file = fs::temp_directory_path() / ("record-file-" + std::to_string(getpid()));
    std::ofstream(file) << "a file where a directory should be";
    const std::string directory = (file / "frames").string();
    HostRun run({"--headless", "--record", directory});
    EXPECT_EQ(run.wait(std::chrono::seconds(30)), 1);
    EXPECT_EQ(run.output(), "") << "nothing of the show before the error";
    const std::string errors = run.errors();
    EXPECT_EQ(errors.rfind("intro: " + directory + ": cannot create", 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    fs::remove(file);
}

// A write that fails in the middle of the show (here the WAV on a full device) ends the run
// promptly with one line naming the file, without unwinding through the show.
TEST(RecordDirectory, AWriteThatFailsMidRunEndsTheShowWithOneLine) {
    const fs::path directory =
        fs::temp_directory_path() / ("record-full-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    fs::create_symlink("/dev/full", directory / "sound.wav");
    HostRun run({"--headless", "--sound", "gus", "--record", directory.string()});
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), 1);
    const std::string errors = run.errors();
    EXPECT_EQ(errors.rfind("intro: " + (directory / "sound.wav").string() + ": cannot write", 0),
              0u)
        << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(run.output().find("and remember"), std::string::npos) << "stopped before the end";
    fs::remove_all(directory);
}

// A window (SDL's offscreen driver stands for a display) without any audio device: the show
// plays silent to the end of its keys, says so once, and exits as usual. Leak checks are off in
// the program, as for every window run: the display libraries that the driver loads and unloads
// keep allocations that cannot be told from ours.
TEST(AudioDevice, MissingPlaysSilentAndSaysSoOnce) {
    HostRun run({"--keys", "500:space,2500:esc"},
                {{"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", "no-such-driver"},
                 {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), 0) << run.errors();
    const std::string output = run.output();
    EXPECT_NE(output.find("and remember: we can do better.."), std::string::npos) << output;
    const std::string errors = run.errors();
    const size_t first = errors.find("no audio device");
    ASSERT_NE(first, std::string::npos) << errors;
    EXPECT_EQ(errors.find("no audio device", first + 1), std::string::npos) << errors;
}

}  // namespace
