// Compares two harness outputs (native and i386): the transcript, the data space at the title
// and the mixer stream must be equal byte for byte; pictures are counted as equal or by the
// share of pixels that differ. Pictures inside TICK_RANGE (the 2D parts) must be equal.
//
// Usage: harness-compare NATIVE_DIR I386_DIR [FIRST-LAST ...]
// Prints one line per result; exit code 1 when a must-equal check fails.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/vga.h"

namespace {

// A file that cannot be opened reads as an empty vector, so a missing file shows up in the
// comparisons as a difference.
std::vector<unsigned char> readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// A span of ticks with both ends included.
struct Range {
    unsigned first;
    unsigned last;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: harness-compare NATIVE_DIR I386_DIR [FIRST-LAST ...]\n", stderr);
        return 2;
    }
    const std::filesystem::path native = argv[1];
    const std::filesystem::path i386 = argv[2];
    std::vector<Range> mustEqual;
    for (int i = 3; i < argc; ++i) {
        unsigned first = 0;
        unsigned last = 0;
        // Both numbers must convert: "802-1604" is taken, while "802" alone yields one value and
        // ends the run with code 2.
        if (std::sscanf(argv[i], "%u-%u", &first, &last) != 2) {
            std::fprintf(stderr, "harness-compare: not a tick range: %s\n", argv[i]);
            return 2;
        }
        mustEqual.push_back({first, last});
    }
    bool ok = true;
    for (const char* name : {"transcript.txt", "data-space.bin", "sb-stream.bin"}) {
        // sb-stream.bin exists only after an sb run, so a file absent from NATIVE_DIR is skipped,
        // not failed.
        if (!std::filesystem::exists(native / name)) {
            continue;
        }
        const bool same = readAll(native / name) == readAll(i386 / name);
        std::printf("%s: %s\n", name, same ? "equal" : "DIFFERENT");
        ok = ok && same;
    }
    unsigned frames = 0;
    unsigned equalFrames = 0;
    unsigned worstPixels = 0;
    std::string worstFrame;
    unsigned long long differentPixels = 0;
    // NATIVE_DIR decides which pictures are compared; its files come in no particular order.
    for (const auto& entry : std::filesystem::directory_iterator(native)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) != 0) {
            continue;
        }
        ++frames;
        const std::vector<unsigned char> a = readAll(entry.path());
        const std::vector<unsigned char> b = readAll(i386 / name);
        // This must precede the pixel loop, which indexes b by a's size. The picture stays in the
        // frame total but adds no differing pixels.
        if (a.size() != b.size()) {
            std::printf("%s: missing or of another size\n", name.c_str());
            ok = false;
            continue;
        }
        unsigned pixels = 0;
        constexpr size_t pixelBytes = hardware::vga::mode13hBytes;
        // The bytes are palette indices, so two indices count as different even if the DAC gives
        // them the same colour.
        for (size_t i = 0; i < pixelBytes && i < a.size(); ++i) {
            pixels += a[i] != b[i];
        }
        // The DAC's bytes follow the pixels. A palette difference alone keeps a picture from
        // counting as equal, yet adds no pixels.
        const bool paletteSame =
            std::equal(a.begin() + pixelBytes, a.end(), b.begin() + pixelBytes);
        if (pixels == 0 && paletteSame) {
            ++equalFrames;
            continue;
        }
        differentPixels += pixels;
        if (pixels > worstPixels) {
            worstPixels = pixels;
            worstFrame = name;
        }
        // Skips the six characters of "frame-" and stops at the dot; base 10 keeps the leading
        // zeros from meaning octal, so "frame-000401.bin" gives 401.
        const unsigned tick = static_cast<unsigned>(std::strtoul(name.c_str() + 6, nullptr, 10));
        for (const Range& range : mustEqual) {
            if (tick >= range.first && tick <= range.last) {
                std::printf("%s: %u pixels differ%s in a part that must be equal\n", name.c_str(),
                            pixels, paletteSame ? "" : ", palette differs,");
                // Outside the given ranges a differing picture is only measured and leaves the
                // exit code alone.
                ok = false;
            }
        }
    }
    // A mode 13h picture has 64000 pixels, so dividing by 640 gives a percentage: 1600 pixels are
    // 2.50%.
    std::printf(
        "pictures: %u, equal %u; differing pixels %.4f%% of all, worst %s with %u (%.2f%%)\n",
        frames, equalFrames,
        frames == 0 ? 0.0
                    : 100.0 * differentPixels / (double{hardware::vga::mode13hBytes} * frames),
        worstFrame.empty() ? "-" : worstFrame.c_str(), worstPixels, worstPixels / 640.0);
    return ok ? 0 : 1;
}
