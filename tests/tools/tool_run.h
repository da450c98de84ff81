// What the tools' tests share: running a command line, and the message of a ToolError.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tools/common/command.h"

namespace tooltest {

struct Outcome {
    int exitCode;
    std::string output;  // standard output, and standard error where the command sends it there
};

// Runs a shell command line and keeps what it prints on standard output.
inline Outcome run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::string output;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The same with standard error in the output.
inline Outcome runWithErrors(const std::string& command) {
    return run(command + " 2>&1");
}

// The message of the ToolError that the action throws, or empty.
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const tools::ToolError& error) {
        return error.what();
    }
    return "";
}

}  // namespace tooltest
