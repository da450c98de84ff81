// Reading inputs and writing outputs whole: a tool never leaves a partial output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Throws ToolError "PATH: cannot read: REASON".
std::vector<uint8_t> readFile(const std::string& path);
std::string readTextFile(const std::string& path);

// Writes to PATH.tmp-PID and renames it over PATH; throws ToolError on any failure and removes
// the temporary file.
void writeFileAtomically(const std::string& path, const void* data, size_t size);
inline void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFileAtomically(path, bytes.data(), bytes.size());
}
inline void writeFileAtomically(const std::string& path, const std::string& text) {
    writeFileAtomically(path, text.data(), text.size());
}

// Creates DIR (and its parents) if missing; throws ToolError when it cannot.
void makeDirectories(const std::string& path);

// A ToolError whose message names the file and the place: "PATH:LINE: WHAT" (line > 0) or
// "PATH: WHAT".
[[noreturn]] void failAt(const std::string& path, int line, const std::string& what);

}  // namespace tools
