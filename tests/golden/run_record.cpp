// The record of a whole run (run_record.h).
#include "run_record.h"

#include <cstdio>
#include <cstring>

#include "tests/common/fnv1a.h"

namespace golden {

namespace {

// Gathers a run's callbacks into hashes and short lines, so that no full picture or sound history
// is kept. Each new picture becomes a finished line at once, while sound builds up in the latest
// stream, which a format call must open before samples count. The text method only reads this
// state, and joins exit code, console, streams and pictures in a fixed order.
constexpr size_t pixelCount = platform::Picture::pixelBytes;
constexpr size_t dacBytes = platform::Picture::dacBytes;

}  // namespace

// A picture is new when its pixels or its palette differ from the last one kept, so a palette
// change over a still image adds a line, and A, B, A gives three. On the first call lastPixels_ is
// empty, and the size test keeps memcmp from reading it.
void RunRecord::retrace(const platform::Picture& picture) {
    // Text mode: the console has it. The same picture again: nothing new was presented.
    if (picture.pixels == nullptr ||
        (lastPixels_.size() == pixelCount &&
         std::memcmp(lastPixels_.data(), picture.pixels, pixelCount) == 0 &&
         std::memcmp(lastDac_.data(), picture.dac, dacBytes) == 0)) {
        return;
    }
    // Both copies are filled together, which is why checking the size of the first is enough for
    // both.
    lastPixels_.assign(picture.pixels, picture.pixels + pixelCount);
    lastDac_.assign(picture.dac, picture.dac + dacBytes);
    // The inner hash is the start value of the outer one, so the result is one hash over pixels
    // and then palette; swapping them would change every stored hash.
    const uint64_t hash =
        test_common::fnv1a(test_common::fnv1a(test_common::fnv1aStart, picture.pixels, pixelCount),
                           picture.dac, dacBytes);
    // Three 64-bit numbers take at most 60 digits, which leaves 36 bytes for the spaces, hash,
    // newline and terminator.
    char line[96];
    std::snprintf(line, sizeof line, "%llu %llu %llu %s\n",
                  static_cast<unsigned long long>(picture.frameNumber),
                  static_cast<unsigned long long>(picture.timeNs),
                  static_cast<unsigned long long>(picture.timerInterrupts),
                  test_common::hex64(hash).c_str());
    pictureLines_.emplace_back(line);
}

// Every call opens a new stream, even for an unchanged format. The hash starts at the FNV start
// value, not at the member's default of 0.
void RunRecord::format(const platform::AudioFormat& format) {
    streams_.push_back({format, 0, test_common::fnv1aStart});
}

void RunRecord::samples(const uint8_t* data, size_t bytes, uint64_t) {
    // Samples that come before any format have no stream to join and are dropped.
    if (streams_.empty()) {
        return;
    }
    Stream& stream = streams_.back();
    // The hash carries over between calls, so the sizes of the blocks do not affect it.
    stream.hash = test_common::fnv1a(stream.hash, data, bytes);
    stream.bytes += bytes;
}

std::string consoleLines(const std::string& console) {
    std::string text;
    size_t start = 0;
    while (start < console.size()) {
        // The end is one past the newline, or the end of the text when there is none: "ab\ncd"
        // gives 0 to 3, then npos is cut to 4 and gives 3 to 5.
        const size_t end = std::min(console.find('\n', start), console.size() - 1) + 1;
        text += "console \"";
        for (size_t i = start; i < end; ++i) {
            // As a signed char, a UTF-8 byte from 0x80 up would be negative and would pass the
            // control character test below.
            const auto c = static_cast<unsigned char>(console[i]);
            switch (c) {
                case '\n':
                    text += "\\n";
                    break;
                case '\r':
                    text += "\\r";
                    break;
                case '\b':
                    text += "\\b";
                    break;
                case '\t':
                    text += "\\t";
                    break;
                case '"':
                    text += "\\\"";
                    break;
                case '\\':
                    text += "\\\\";
                    break;
                default:
                    // For example, byte 0x1B is written as \x1b.
                    if (c < 0x20 || c == 0x7F) {
                        char escape[8];
                        std::snprintf(escape, sizeof escape, "\\x%02x", c);
                        text += escape;
                    } else {
                        text += static_cast<char>(c);  // UTF-8 as it stands
                    }
            }
        }
        text += "\"\n";
        start = end;
    }
    return text;
}

std::string RunRecord::text(int exitCode, const std::string& console) const {
    std::string text = "exit " + std::to_string(exitCode) + "\n" + consoleLines(console);
    for (const Stream& stream : streams_) {
        char line[128];
        std::snprintf(
            line, sizeof line, "sound %u Hz, %u channels, %u bits: %llu bytes, fnv1a %s\n",
            stream.format.sampleRate, stream.format.channels, stream.format.bits,
            static_cast<unsigned long long>(stream.bytes), test_common::hex64(stream.hash).c_str());
        text += line;
    }
    text += "pictures " + std::to_string(pictureLines_.size()) + "\n";
    for (const std::string& line : pictureLines_) {
        text += line;
    }
    return text;
}

}  // namespace golden
