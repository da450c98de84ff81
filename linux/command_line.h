// The host program's command line:
//   intro [--headless] [--record DIR] [--keys SCRIPT] [--memory KB] [--sound gus|sb|none]
//         [--no-card] [--gus-memory KB] [--fullscreen] [--scale N] [--fit MODE] [--help]
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace platform {

// How the picture fills the window.
enum class PictureFit {
    aspect,   // the largest 4:3 area the window holds (the default)
    integer,  // the largest whole multiple of 320x240 that fits (else as aspect)
    stretch,  // the whole window
};

struct CommandLine {
    bool headless = false;
    bool fullscreen = false;
    bool help = false;
    std::string recordDirectory;  // empty: no recording
    std::vector<ScriptedKey> keys;
    uint32_t memoryKilobytes = 15 * 1024;
    SoundCard sound = SoundCard::none;
    bool soundGiven = false;
    bool noSoundCard = false;
    uint32_t gravisDramKilobytes = 1024;
    int scale = 0;     // 0: the largest integer scale that fits the screen
    int fromPart = 0;  // 1..5: the run is shown from the start of that part; 0: from the start
    PictureFit fit = PictureFit::aspect;
};

// The message shows the arguments it quotes with their unprintable bytes escaped.
struct CommandLineError : std::runtime_error {
    explicit CommandLineError(const std::string& message);
};

// Throws CommandLineError with a message that names the offending argument.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// "2000:space,45000:esc": key names at milliseconds after start.
std::vector<ScriptedKey> parseKeyScript(const std::string& script);

// The machine the command line asks for, given the process environment (the sound options
// applied to it). The console echo is the caller's.
MachineSettings machineSettings(const CommandLine& line,
                                std::vector<std::string> processEnvironment);

extern const char* const commandLineHelp;

}  // namespace platform
