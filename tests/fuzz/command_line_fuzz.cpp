// The host program's command line (NUL-separated arguments), --keys scripts among them: a
// CommandLine, or a CommandLineError for the one line the program prints.
#include <cstdint>
#include <string>
#include <vector>

#include "linux/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    try {
        platform::parseCommandLine(arguments);
    } catch (const platform::CommandLineError&) {
    }
    try {
        platform::parseKeyScript(arguments.front());
    } catch (const platform::CommandLineError&) {
    }
    return 0;
}
