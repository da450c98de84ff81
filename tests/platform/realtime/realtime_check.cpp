// Checks a real-time window run against what the machine made, for the real-time tests:
//
//   realtime_check pictures HEADLESS WINDOW FROM_MS TO_MS MIN_PERCENT
//     HEADLESS and WINDOW are --record directories of a headless and a window run with the
//     same keys. Of the distinct pictures that the headless run shows between FROM_MS and TO_MS
//     of machine time, the window must have shown at least MIN_PERCENT, each the same picture
//     (PNG byte for byte) at the same retrace, and nothing that the headless run did not show.
//   realtime_check audio WAV DEVICE MAX_LAG_MS
//     WAV is the card's sound of a window run (--record), DEVICE what SDL's disk audio driver
//     wrote for the same run. From its first sound on, the device's stream must be the WAV's
//     without a gap or a jump (no underrun, nothing dropped), its first sound at most MAX_LAG_MS
//     after the stream opened, and at the end at most MAX_LAG_MS of the card's sound not yet
//     played: in a stream without gaps, how far the speaker is behind the machine.
//
// Prints its figures; exit code 0 when the check holds, 1 when not, 2 for bad arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::optional<std::vector<uint8_t>> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// frames.txt: "frame time_ns timer_interrupts" per recorded picture; frame -> time.
std::map<uint64_t, uint64_t> readFrames(const std::string& directory) {
    std::map<uint64_t, uint64_t> frames;
    std::ifstream file(directory + "/frames.txt");
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        uint64_t frame = 0;
        uint64_t timeNs = 0;
        if (fields >> frame >> timeNs) {
            frames[frame] = timeNs;
        }
    }
    return frames;
}

std::string pngPath(const std::string& directory, uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(frame));
    return directory + name;
}

int checkPictures(const std::string& headless, const std::string& window, uint64_t fromNs,
                  uint64_t toNs, double minPercent) {
    const auto expected = readFrames(headless);
    const auto shown = readFrames(window);
    if (expected.empty() || shown.empty()) {
        std::fprintf(stderr, "no frames.txt with pictures in %s or %s\n", headless.c_str(),
                     window.c_str());
        return 1;
    }
    uint64_t wanted = 0;
    for (const auto& [frame, timeNs] : expected) {
        wanted += timeNs >= fromNs && timeNs < toNs ? 1 : 0;
    }
    // Every picture the window showed is the one the headless run had on screen at that
    // retrace: its latest recorded picture up to that frame.
    uint64_t matched = 0;
    uint64_t wrong = 0;
    uint64_t lastCounted = 0;
    for (const auto& [frame, timeNs] : shown) {
        if (timeNs < fromNs || timeNs >= toNs) {
            continue;
        }
        auto onScreen = expected.upper_bound(frame);
        if (onScreen == expected.begin()) {
            ++wrong;
            continue;
        }
        --onScreen;
        const auto a = readBytes(pngPath(headless, onScreen->first));
        const auto b = readBytes(pngPath(window, frame));
        if (!a || !b || *a != *b) {
            if (wrong < 5) {
                std::fprintf(stderr, "window picture %llu differs from the headless one\n",
                             static_cast<unsigned long long>(frame));
            }
            ++wrong;
            continue;
        }
        if (onScreen->first != lastCounted && onScreen->second >= fromNs) {
            ++matched;
            lastCounted = onScreen->first;
        }
    }
    const double percent = wanted > 0 ? 100.0 * static_cast<double>(matched) / wanted : 0;
    std::printf("pictures: headless %llu, shown in the window %llu (%.1f%%), wrong %llu\n",
                static_cast<unsigned long long>(wanted), static_cast<unsigned long long>(matched),
                percent, static_cast<unsigned long long>(wrong));
    return wrong == 0 && wanted > 0 && percent >= minPercent ? 0 : 1;
}

int checkAudio(const std::string& wavPath, const std::string& devicePath, double maxLagMs) {
    const auto wav = readBytes(wavPath);
    const auto device = readBytes(devicePath);
    if (!wav || wav->size() < 44 || std::memcmp(wav->data() + 36, "data", 4) != 0 || !device) {
        std::fprintf(stderr, "cannot read %s or %s\n", wavPath.c_str(), devicePath.c_str());
        return 1;
    }
    const auto field = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | (*wav)[at + i];
        }
        return value;
    };
    const uint32_t rate = field(24, 4);
    const uint32_t frameBytes = field(32, 2);
    const uint8_t silence = field(34, 2) == 8 ? 0x80 : 0x00;
    if (rate == 0 || frameBytes == 0) {
        std::fprintf(stderr, "%s: no PCM format\n", wavPath.c_str());
        return 1;
    }
    const uint8_t* samples = wav->data() + 44;
    const size_t wavFrames = (wav->size() - 44) / frameBytes;
    const size_t deviceFrames = device->size() / frameBytes;
    const auto firstSound = [&](const uint8_t* data, size_t frames) -> std::optional<size_t> {
        for (size_t i = 0; i < frames * frameBytes; ++i) {
            if (data[i] != silence) {
                return i / frameBytes;
            }
        }
        return std::nullopt;
    };
    const auto wavFirst = firstSound(samples, wavFrames);
    const auto deviceFirst = firstSound(device->data(), deviceFrames);
    if (!wavFirst || !deviceFirst) {
        std::fprintf(stderr, "no sound in %s or %s\n", wavPath.c_str(), devicePath.c_str());
        return 1;
    }
    // How long the device played silence before the card's first sound: the latency of that
    // sound, less the part of the card's block before it, which the device never sees.
    const double toMs = 1000.0 / rate;
    const double startLagMs = static_cast<double>(*deviceFirst) * toMs;
    const size_t common = std::min(deviceFrames - *deviceFirst, wavFrames - *wavFirst);
    const uint8_t* a = device->data() + *deviceFirst * frameBytes;
    const uint8_t* b = samples + *wavFirst * frameBytes;
    const auto mismatch = std::mismatch(a, a + common * frameBytes, b);
    const double continuousMs = static_cast<double>(mismatch.first - a) / frameBytes * toMs;
    const double endLagMs =
        static_cast<double>(wavFrames - *wavFirst) * toMs - static_cast<double>(common) * toMs;
    std::printf(
        "audio: first sound %.1f ms into the device's stream, which is the card's for %.2f of "
        "%.2f s, %.1f ms behind it at the end\n",
        startLagMs, continuousMs / 1000, static_cast<double>(common) * toMs / 1000, endLagMs);
    const bool continuous = mismatch.first == a + common * frameBytes;
    return continuous && startLagMs <= maxLagMs && endLagMs <= maxLagMs && common > rate ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 6 && args[0] == "pictures") {
        return checkPictures(args[1], args[2], std::stoull(args[3]) * 1'000'000,
                             std::stoull(args[4]) * 1'000'000, std::stod(args[5]));
    }
    if (args.size() == 4 && args[0] == "audio") {
        return checkAudio(args[1], args[2], std::stod(args[3]));
    }
    std::fputs(
        "usage: realtime_check pictures HEADLESS WINDOW FROM_MS TO_MS MIN_PERCENT\n"
        "       realtime_check audio WAV DEVICE MAX_LAG_MS\n",
        stderr);
    return 2;
}
