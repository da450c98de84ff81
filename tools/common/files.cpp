// Whole-file input and atomic output for the tools.
#include "tools/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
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

std::vector<uint8_t> readFile(const std::string& path, const InputKind& kind) {
    // Not blocking: a FIFO would otherwise wait in open() for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        failAt(path, 0, std::string("cannot read: ") + std::strerror(errno));
    }
    struct stat status {};
    // Checks the open descriptor, not the path, so the file tested is the one read even if the
    // name changes meanwhile. A directory can be opened read-only and is stopped here.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        failAt(path, 0, "cannot read: not a regular file");
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Taken before close(), which may change errno.
            const std::string reason = std::strerror(errno);
            close(descriptor);
            failAt(path, 0, "cannot read: " + reason);
        }
        if (n == 0) {
            break;
        }
        // Tested on the bytes really read and before they are added, so a file that grows
        // meanwhile is stopped too. Exactly largestBytes still passes.
        if (bytes.size() + static_cast<size_t>(n) > kind.largestBytes) {
            close(descriptor);
            failAt(path, 0,
                   "larger than " + std::to_string(kind.largestBytes) +
                       " bytes, the most read for " + kind.name);
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(descriptor);
    return bytes;
}

std::string readTextFile(const std::string& path, const InputKind& kind) {
    const std::vector<uint8_t> bytes = readFile(path, kind);
    const char* const byteOrderMark = "\xEF\xBB\xBF";
    size_t at = bytes.size() >= 3 && std::memcmp(bytes.data(), byteOrderMark, 3) == 0 ? 3 : 0;
    std::string text;
    text.reserve(bytes.size());
    for (; at < bytes.size(); ++at) {
        // A CR before LF is dropped and the LF copied on the next turn; any other CR, also one at
        // the very end, becomes LF. "a\r\nb\rc" gives "a\nb\nc".
        if (bytes[at] != '\r') {
            text += static_cast<char>(bytes[at]);
        } else if (at + 1 == bytes.size() || bytes[at + 1] != '\n') {
            text += '\n';
        }
    }
    return text;
}

void writeFileAtomically(const std::string& path, const void* data, size_t size) {
    // rename() would put a regular file in the place of a device node or a FIFO.
    struct stat status {};
    // A failing stat, as for a PATH that does not exist yet, is no error here; fopen below reports
    // a directory that cannot be written.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        failAt(path, 0, "cannot write: not a regular file");
    }
    // The temporary file sits beside the target because rename() works only within one file
    // system; the process id keeps tools running at once apart.
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        failAt(path, 0, std::string("cannot write: ") + std::strerror(errno));
    }
    // Empty data may come with a null pointer, so fwrite is skipped for it.
    const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
    // fclose writes out what is still buffered, so a full disk may show only here. It runs even
    // after a failed write, to release the file.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before remove(), which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        failAt(path, 0, "cannot write: " + reason);
    }
}

void expectOutputStem(const std::string& command, const std::string& stem) {
    // "out/title" passes; "out/" would give "out/.png", and "out/." would give "out/..png".
    if (stem.empty() || stem.back() == '/' || stem == "." || stem == ".." || stem.ends_with("/.") ||
        stem.ends_with("/..")) {
        throw ToolError(command + ": OUT begins the names OUT.png and OUT.bin, not '" + stem + "'");
    }
}

void makeDirectories(const std::string& path) {
    // With an error code the call does not throw filesystem_error, so the failure can name the
    // path like the others. A directory that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        failAt(path, 0, "cannot create directory: " + error.message());
    }
}

}  // namespace tools
