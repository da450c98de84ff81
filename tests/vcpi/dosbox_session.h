// Runs one DOS command line in DOSBox, headless, and returns what it wrote to standard output
// and its exit code. The command runs from drive C:, a scratch folder that holds the given
// files; DOSBox never runs faster than real time, so every run is given a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace dosbox {

struct Settings {
    bool xms = true;               // an XMS driver (else int 15h 88h reports the memory)
    std::string cpuType = "auto";  // "386" makes BSWAP and CPUID fault
    int memoryMegabytes = 16;
    std::string cycles = "max";  // "fixed 20000" for a repeatable speed
    std::chrono::seconds limit{30};
};

struct Result {
    std::string output;  // the command's standard output, as DOS wrote it (CR LF line ends)
    int exitCode = -1;   // the DOS exit code; -1 if DOSBox did not finish in time
};

// Copies `files` into a fresh drive C: and runs `commandLine` there (output redirected).
Result run(const std::vector<std::filesystem::path>& files, const std::string& commandLine,
           const Settings& settings = {});

}  // namespace dosbox
