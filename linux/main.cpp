// intro: the show on the emulated PC, in a window or headless.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "intro/run_show.h"
#include "linux/command_line.h"
#include "linux/display_errors.h"
#include "linux/recorder.h"
#include "linux/sound_settings_check.h"
#include "linux/window.h"
#include "pc/machine.h"
#include "pmi/emulated_interface.h"
#include "tools/common/printable.h"

extern char** environ;

namespace {

platform::Machine* activeMachine = nullptr;
volatile sig_atomic_t stopSignal = 0;

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: the run ends at the next platform call, so that a recording
// ends whole; if the show does not make one soon, the process ends anyway, with the terminal on
// a fresh line.
void onStopSignal(int signal) {
    if (stopSignal == 0 && activeMachine != nullptr) {
        stopSignal = signal;
        activeMachine->stop(128 + signal);
        alarm(2);
        return;
    }
    const char newline = '\n';
    (void)!write(STDOUT_FILENO, &newline, 1);
    _exit(128 + signal);
}

void onAlarm(int) {
    const char newline = '\n';
    (void)!write(STDOUT_FILENO, &newline, 1);
    _exit(128 + (stopSignal != 0 ? stopSignal : SIGTERM));
}

// A standard descriptor that is closed at start would be taken by the next file opened (the
// console text would land in --record's frames.txt): each closed one is opened on /dev/null.
void openClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDWR);
            if (opened != descriptor && opened >= 0) {
                close(opened);
            }
        }
    }
}

std::vector<std::string> processEnvironment() {
    std::vector<std::string> texts;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        texts.emplace_back(*variable);
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardDescriptors();
    // A reader of the console that goes away (intro ... | head) ends the echo, not the run.
    std::signal(SIGPIPE, SIG_IGN);
    platform::CommandLine line;
    try {
        line = platform::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const platform::CommandLineError& error) {
        std::fprintf(stderr, "intro: %s\n", error.what());
        return 2;
    }
    if (line.help) {
        errno = 0;
        if (std::fputs(platform::commandLineHelp, stdout) == EOF || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "intro: standard output: cannot write: %s\n",
                         std::strerror(errno != 0 ? errno : EIO));
            return 1;
        }
        return 0;
    }

    platform::MachineSettings settings = platform::machineSettings(line, processEnvironment());
    if (line.fromPart != 0) {
        const uint32_t start = partBeginTick(line.fromPart);
        settings.presentFrom = [start] { return ticksCounted() > start; };
    }
    settings.consoleEcho = stdout;
    if (const auto mismatch = platform::soundSettingsMismatch(settings)) {
        std::fprintf(stderr, "intro: %s\n", mismatch->c_str());
    }

    try {
        std::unique_ptr<platform::host::Window> window;
        if (!line.headless) {
            window = platform::host::Window::open({line.fullscreen, line.scale, line.fit});
            if (!window) {
                std::fputs("intro: no display available (run it with --headless)\n", stderr);
                return 1;
            }
            settings.hostClock = window.get();  // the machine waits in the window
            settings.warmBytes = frameMemoryBytes;
        }
        platform::Machine machine(settings);
        std::unique_ptr<platform::Recorder> recorder;
        if (!line.recordDirectory.empty()) {
            recorder = std::make_unique<platform::Recorder>(line.recordDirectory, &machine);
            machine.audio().addSink(recorder->audio());
        }
        if (window) {
            // In a window the recording holds what the window presented.
            window->attach(machine, recorder.get());
            platform::host::onWindowLost([&machine] { machine.stop(1); });
        } else if (recorder) {
            machine.addFrontend(*recorder);
        }

        // The signal handlers reach the machine only while it runs, however the run ends.
        struct ActiveMachine {
            explicit ActiveMachine(platform::Machine& machine) { activeMachine = &machine; }
            ~ActiveMachine() {
                alarm(0);
                activeMachine = nullptr;
            }
        };
        int exitCode = 0;
        {
            const ActiveMachine active(machine);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                std::signal(signal, onStopSignal);
            }
            std::signal(SIGALRM, onAlarm);
            try {
                exitCode = pmi::run(machine, runShow);
            } catch (...) {
                machine.console().finish();  // the error line starts on a line of its own
                throw;
            }
        }
        machine.console().finish();
        if (recorder) {
            recorder->finish();
            if (!recorder->error().empty()) {
                std::fflush(stdout);
                std::fprintf(stderr, "intro: %s\n",
                             tools::printableText(recorder->error()).c_str());
                return 1;
            }
        }
        // The console is lost on a full device or a read error, but not when its reader has
        // simply stopped reading.
        const int echoError = machine.console().echoError();
        if (echoError != 0 && echoError != EPIPE) {
            std::fprintf(stderr, "intro: standard output: cannot write: %s\n",
                         std::strerror(echoError));
            return exitCode != 0 ? exitCode : 1;
        }
        return exitCode;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "intro: %s\n", tools::printableText(error.what()).c_str());
        return 1;
    }
}
