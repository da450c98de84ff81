// Compares the sound DOSBox captured with the native program's recording by their loudness over
// time: the RMS of every 100 ms of each (PCM WAV, 8-bit unsigned or 16-bit signed, any rate and
// channel count), the DOSBox one slid along the native one to where they correlate best.
// Usage: dos-sound-compare DOSBOX.wav NATIVE.wav MIN_CORRELATION
// Fails on a second of silence in the capture or a best correlation below the minimum.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double windowSeconds = 0.1;

uint32_t little(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes.at(at + i);
    }
    return value;
}

// RMS per window of the channels' mean, in units of full scale.
std::vector<double> envelope(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF") {
        throw std::runtime_error(std::string(path) + ": not a WAV file");
    }
    uint32_t channels = 0, rate = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + at, file.begin() + at + 4);
        const uint32_t length = little(file, at + 4, 4);
        if (id == "fmt ") {
            channels = little(file, at + 10, 2);
            rate = little(file, at + 12, 4);
            bits = little(file, at + 22, 2);
        } else if (id == "data") {
            if (channels == 0 || rate == 0 || (bits != 8 && bits != 16)) {
                throw std::runtime_error(std::string(path) + ": not 8- or 16-bit PCM");
            }
            const size_t frameBytes = channels * bits / 8;
            const size_t frames = std::min<size_t>(length, file.size() - at - 8) / frameBytes;
            const size_t window = static_cast<size_t>(rate * windowSeconds);
            std::vector<double> result;
            for (size_t start = 0; start + window <= frames; start += window) {
                double sum = 0;
                for (size_t f = start; f < start + window; ++f) {
                    double mean = 0;
                    for (uint32_t c = 0; c < channels; ++c) {
                        const size_t p = at + 8 + f * frameBytes + c * bits / 8;
                        mean += bits == 8 ? (file[p] - 128.0) / 128.0
                                          : static_cast<int16_t>(little(file, p, 2)) / 32768.0;
                    }
                    mean /= channels;
                    sum += mean * mean;
                }
                result.push_back(std::sqrt(sum / window));
            }
            return result;
        }
        at += 8 + length + (length & 1);
    }
    throw std::runtime_error(std::string(path) + ": no data chunk");
}

// Pearson correlation of a against b shifted by lag windows, over their overlap.
double correlation(const std::vector<double>& a, const std::vector<double>& b, long lag) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    long n = 0;
    for (long i = 0; i < static_cast<long>(a.size()); ++i) {
        const long j = i + lag;
        if (j < 0 || j >= static_cast<long>(b.size())) {
            continue;
        }
        sa += a[i];
        sb += b[j];
        saa += a[i] * a[i];
        sbb += b[j] * b[j];
        sab += a[i] * b[j];
        ++n;
    }
    if (n < 80) {  // at least 8 s in common
        return -1;
    }
    const double cov = sab / n - (sa / n) * (sb / n);
    const double va = saa / n - (sa / n) * (sa / n);
    const double vb = sbb / n - (sb / n) * (sb / n);
    return va <= 0 || vb <= 0 ? -1 : cov / std::sqrt(va * vb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: dos-sound-compare DOSBOX.wav NATIVE.wav MIN_CORRELATION\n", stderr);
        return 2;
    }
    try {
        const std::vector<double> dosbox = envelope(argv[1]);
        const std::vector<double> native = envelope(argv[2]);
        double mean = 0;
        for (double v : dosbox) {
            mean += v;
        }
        mean /= dosbox.empty() ? 1 : dosbox.size();
        // No second (ten windows in a row) below 1 % of the mean loudness.
        int quiet = 0;
        for (double v : dosbox) {
            quiet = v < mean / 100 ? quiet + 1 : 0;
            if (quiet >= 10) {
                std::printf("a second of silence in %s\n", argv[1]);
                return 1;
            }
        }
        double best = -1;
        long bestLag = 0;
        for (long lag = -static_cast<long>(native.size()); lag < static_cast<long>(native.size());
             ++lag) {
            const double c = correlation(dosbox, native, lag);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        std::printf("%.1f s captured; loudness correlates %.3f with the native sound %.1f s in\n",
                    dosbox.size() * windowSeconds, best, bestLag * windowSeconds);
        return best >= std::atof(argv[3]) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dos-sound-compare: %s\n", error.what());
        return 2;
    }
}
