// Compares a DOSBox screenshot with the native program's recorded picture by the DAC colour each
// pixel shows: DOSBox writes a 6-bit component k as 4k, the recorder as round(k x 255 / 63).
// Usage: dos-picture-compare DOSBOX.png NATIVE.png|HARNESS.bin MAX_DIFFERING_PIXELS
// A .bin is a harness picture (dos/harness): 64,000 palette indices, then the DAC's 256 colours
// of 6 bits. Prints the number of pixels whose colours differ; exit code 1 above the limit.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/vga.h"
#include "tools/common/png_image.h"

namespace {

// The PLTE chunk as stored: libpng's simplified reader would apply the file's gamma to it.
std::vector<uint8_t> storedPalette(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    size_t at = 8;
    while (at + 8 <= file.size()) {
        const size_t length = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) |
                              (size_t{file[at + 2]} << 8) | file[at + 3];
        if (at + 12 + length > file.size()) {
            break;
        }
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "PLTE") {
            std::vector<uint8_t> palette(file.begin() + at + 8, file.begin() + at + 8 + length);
            palette.resize(hardware::vga::dacBytes);
            return palette;
        }
        at += 12 + length;
    }
    throw std::runtime_error(std::string(path) + ": no palette");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs(
            "usage: dos-picture-compare DOSBOX.png NATIVE.png|HARNESS.bin MAX_DIFFERING_PIXELS\n",
            stderr);
        return 2;
    }
    try {
        const tools::IndexedImage a = tools::readIndexedPng(argv[1]);
        const std::vector<uint8_t> paletteA = storedPalette(argv[1]);
        tools::IndexedImage b;
        std::vector<uint8_t> paletteB;
        const std::string second = argv[2];
        if (second.size() > 4 && second.compare(second.size() - 4, 4, ".bin") == 0) {
            std::ifstream in(second, std::ios::binary);
            const std::vector<uint8_t> frame((std::istreambuf_iterator<char>(in)), {});
            namespace vga = hardware::vga;
            if (frame.size() != vga::mode13hBytes + vga::dacBytes) {
                throw std::runtime_error(second + ": not a harness picture");
            }
            b.width = vga::mode13hWidth;
            b.height = vga::mode13hHeight;
            b.pixels.assign(frame.begin(), frame.begin() + vga::mode13hBytes);
            // 6-bit DAC values, written as the recorder writes them.
            for (size_t i = vga::mode13hBytes; i < frame.size(); ++i) {
                paletteB.push_back(static_cast<uint8_t>((frame[i] * 255 + 31) / 63));
            }
        } else {
            b = tools::readIndexedPng(second);
            paletteB = storedPalette(argv[2]);
        }
        if (a.width != b.width || a.height != b.height) {
            std::printf("sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
            return 1;
        }
        long differing = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            bool same = true;
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned dosbox = paletteA[a.pixels[i] * 3u + c] >> 2;
                const unsigned native = (paletteB[b.pixels[i] * 3u + c] * 63u + 127u) / 255u;
                same = same && dosbox == native;
            }
            differing += same ? 0 : 1;
        }
        std::printf("%ld of %zu pixels differ\n", differing, a.pixels.size());
        return differing <= std::atol(argv[3]) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dos-picture-compare: %s\n", error.what());
        return 2;
    }
}
