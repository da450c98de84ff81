// Whole-file input and atomic output for the tools.
#include "tools/common/files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/common/command.h"

namespace tools {

void failAt(const std::string& path, int line, const std::string& what) {
    if (line > 0) {
        throw ToolError(path + ":" + std::to_string(line) + ": " + what);
    }
    throw ToolError(path + ": " + what);
}

std::vector<uint8_t> readFile(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        failAt(path, 0, std::string("cannot read: ") + std::strerror(errno));
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // A directory opens, but its first read fails (EISDIR).
    const bool failed = std::ferror(in) != 0;
    const std::string reason = std::strerror(errno);
    std::fclose(in);
    if (failed) {
        failAt(path, 0, "cannot read: " + reason);
    }
    return bytes;
}

std::string readTextFile(const std::string& path) {
    std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFileAtomically(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        failAt(path, 0, std::string("cannot write: ") + std::strerror(errno));
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        failAt(path, 0, "cannot write: " + reason);
    }
}

void makeDirectories(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        failAt(path, 0, "cannot create directory: " + error.message());
    }
}

}  // namespace tools
