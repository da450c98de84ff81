// DOSBox headless: SDL's dummy drivers, no sound, a config file whose autoexec runs the command
// with its output in a file and turns the exit code into a line through an errorlevel chain.
#include "tests/vcpi/dosbox_session.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace dosbox {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "if errorlevel N" is true for N and above: from 255 down, the first match names the code.
std::string exitCodeChain() {
    std::string chain;
    for (int code = 255; code >= 0; --code) {
        chain +=
            "if errorlevel " + std::to_string(code) + " goto e" + std::to_string(code) + "\r\n";
    }
    for (int code = 255; code >= 0; --code) {
        chain += ":e" + std::to_string(code) + "\r\necho " + std::to_string(code) +
                 " > EXITCODE.TXT\r\ngoto done\r\n";
    }
    return chain + ":done\r\n";
}

}  // namespace

Result run(const std::vector<fs::path>& files, const std::string& commandLine,
           const Settings& settings) {
    static int runs = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("dosbox-" + std::to_string(getpid()) + "-" + std::to_string(runs++));
    fs::remove_all(dir);
    fs::create_directories(dir / "c");
    for (const fs::path& file : files) {
        fs::copy_file(file, dir / "c" / file.filename(), fs::copy_options::overwrite_existing);
    }
    // The batch file keeps the errorlevel chain out of DOSBox's autoexec line limit.
    std::ofstream(dir / "c" / "RUN.BAT", std::ios::binary) << "@echo off\r\n"
                                                           << commandLine << " > OUTPUT.TXT\r\n"
                                                           << exitCodeChain();
    std::ofstream(dir / "dosbox.conf")
        << "[sdl]\noutput=surface\n[dosbox]\nmemsize=" << settings.memoryMegabytes
        << "\n[cpu]\ncore=normal\ncputype=" << settings.cpuType << "\ncycles=" << settings.cycles
        << "\n[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
           "[speaker]\npcspeaker=false\n[dos]\nxms="
        << (settings.xms ? "true" : "false") << "\nems=false\numb=false\n[autoexec]\nmount c "
        << (dir / "c").string() << "\nc:\ncall RUN.BAT\nexit\n";

    std::fflush(nullptr);  // else the child writes the parent's buffered output again
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);  // without it DOSBox draws in the terminal
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!freopen((dir / "dosbox.log").c_str(), "w", stdout) ||
            !freopen((dir / "dosbox.log").c_str(), "a", stderr)) {
            _exit(126);
        }
        const std::string conf = (dir / "dosbox.conf").string();
        execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-noconsole",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    Result result;
    const auto end = Clock::now() + settings.limit;
    int status = 0;
    bool finished = false;
    while (!(finished = waitpid(pid, &status, WNOHANG) == pid) && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    result.output = readWhole(dir / "c" / "OUTPUT.TXT");
    const std::string code = readWhole(dir / "c" / "EXITCODE.TXT");
    if (finished && !code.empty()) {
        result.exitCode = std::stoi(code);
    }
    fs::remove_all(dir);
    return result;
}

}  // namespace dosbox
