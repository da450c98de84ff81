// What the tools' tests share: running a command line, the message of a ToolError, and the
// check of the files a command wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"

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

// A file a command wrote into its directory: SIZE bytes, with BYTES at OFFSET.
struct ExpectedFile {
    const char* name;
    size_t size;
    size_t offset;
    std::vector<uint8_t> bytes;
};
inline void expectFiles(const std::filesystem::path& dir, const std::vector<ExpectedFile>& files) {
    for (const ExpectedFile& expected : files) {
        const std::vector<uint8_t> file = tools::readFile((dir / expected.name).string());
        EXPECT_EQ(file.size(), expected.size) << expected.name;
        if (file.size() < expected.offset + expected.bytes.size()) {
            continue;
        }
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + expected.offset,
                                       file.begin() + expected.offset + expected.bytes.size()),
                  expected.bytes)
            << expected.name;
    }
}

}  // namespace tooltest
