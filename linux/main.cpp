// intro: the show on the emulated PC, in a window or headless.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "intro/run_show.h"
#include "linux/command_line.h"
#include "linux/recorder.h"
#include "linux/window.h"
#include "pc/machine.h"

extern char** environ;

namespace {

platform::Machine* activeMachine = nullptr;
volatile sig_atomic_t stopSignal = 0;

// SIGINT/SIGTERM: the run ends at the next platform call; if the show does not make one soon,
// the process ends anyway, with the terminal on a fresh line.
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

std::vector<std::string> processEnvironment() {
    std::vector<std::string> texts;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        texts.emplace_back(*variable);
    }
    return texts;
}

}  // namespace

int main(int argc, char** argv) {
    platform::CommandLine line;
    try {
        line = platform::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const platform::CommandLineError& error) {
        std::fprintf(stderr, "intro: %s\n", error.what());
        return 2;
    }
    if (line.help) {
        std::fputs(platform::commandLineHelp, stdout);
        return 0;
    }

    platform::MachineSettings settings = platform::machineSettings(line, processEnvironment());
    settings.consoleEcho = stdout;

    try {
        std::unique_ptr<platform::host::Window> window;
        if (!line.headless) {
            window = platform::host::Window::open(line.fullscreen, line.scale);
            if (!window) {
                std::fputs("intro: no display available (run it with --headless)\n", stderr);
                return 1;
            }
        }
        platform::Machine machine(settings);
        std::unique_ptr<platform::Recorder> recorder;
        if (!line.recordDirectory.empty()) {
            recorder = std::make_unique<platform::Recorder>(line.recordDirectory, &machine);
        }
        if (window) {
            window->attach(machine);
        }
        if (recorder) {
            machine.addFrontend(*recorder);
            machine.audio().addSink(recorder->audio());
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
            std::signal(SIGINT, onStopSignal);
            std::signal(SIGTERM, onStopSignal);
            std::signal(SIGALRM, onAlarm);
            try {
                exitCode = machine.run(runShow);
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
                std::fprintf(stderr, "intro: %s\n", recorder->error().c_str());
                return 1;
            }
        }
        return exitCode;
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "intro: %s\n", error.what());
        return 1;
    }
}
