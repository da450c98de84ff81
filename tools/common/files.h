// Reading inputs and writing outputs whole: a tool never leaves a partial output file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// What an input is, and the most of it that is read: far above anything the pipeline makes,
// far below what would exhaust the memory (a name for /dev/zero would otherwise be read until
// it did).
struct InputKind {
    const char* name;
    size_t largestBytes;
};
inline constexpr InputKind anyFile{"a file", size_t{256} << 20};
inline constexpr InputKind pictureFile{"a picture", size_t{64} << 20};
inline constexpr InputKind textFile{"a text file", size_t{16} << 20};
// Module items, scene chunks and the other embedded items: the executable holds 64 KB.
inline constexpr InputKind itemFile{"an item", size_t{1} << 20};

// Reads a regular file whole; anything else (a device, a FIFO, a directory) is refused before
// it is read, and so is a file larger than its kind allows. Throws ToolError "PATH: WHY".
std::vector<uint8_t> readFile(const std::string& path, const InputKind& kind = anyFile);
// The same as text, in lines ending in LF: a UTF-8 byte-order mark at the start is dropped, and
// CR LF and a lone CR end a line as LF does.
std::string readTextFile(const std::string& path, const InputKind& kind = textFile);

// Writes to PATH.tmp-PID and renames it over PATH; throws ToolError on any failure and removes
// the temporary file. A PATH that exists and is not a regular file (a device, a directory) is
// refused, not replaced.
void writeFileAtomically(const std::string& path, const void* data, size_t size);
inline void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFileAtomically(path, bytes.data(), bytes.size());
}
inline void writeFileAtomically(const std::string& path, const std::string& text) {
    writeFileAtomically(path, text.data(), text.size());
}

// OUT of a command that writes OUT.png and OUT.bin: a name of its own, not empty and not a
// directory ("" or "dir/" would write hidden files). Throws ToolError "COMMAND: ...".
void expectOutputStem(const std::string& command, const std::string& stem);

// Creates DIR (and its parents) if missing; throws ToolError when it cannot.
void makeDirectories(const std::string& path);

// A ToolError whose message names the file and the place: "PATH:LINE: WHAT" (line > 0) or
// "PATH: WHAT".
[[noreturn]] void failAt(const std::string& path, int line, const std::string& what);

}  // namespace tools
