// Reading and writing WAV: the RIFF chunks, the fmt chunk's PCM formats, the data chunk.
#include "tools/modulec/wav.h"

#include <algorithm>
#include <cmath>

#include "tools/common/files.h"

namespace modulec {
namespace {

// Converts between WAV bytes and signed 8-bit mono samples. Decoding walks the chunk list from
// byte 12, noting the format fields and where the data lies, and only afterwards checks them and
// mixes each frame down, so the two chunks may come in either order. Encoding writes a fixed
// 44-byte header and then the samples. Both directions go through little-endian helpers; the
// reading one does not check bounds, so its callers must first make sure that the bytes exist.
uint32_t le(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= uint32_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

// Appends the low width bytes of value, lowest first: 300 in two bytes becomes 2C 01.
void put(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

WavSound decodeWav(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (bytes.size() < 12 || le(bytes, 0, 4) != 0x46464952 || le(bytes, 8, 4) != 0x45564157) {
        tools::failAt(path, 0, "not a WAV file (no RIFF WAVE header)");
    }
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool haveFormat = false;
    size_t dataAt = 0, dataSize = 0;
    bool haveData = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t id = le(bytes, at, 4);
        const size_t size = le(bytes, at + 4, 4);
        const size_t body = at + 8;
        // The loop condition guarantees that body is at most bytes.size(), so the subtraction
        // cannot wrap. The claimed size is kept apart from the available one, as it decides below
        // whether to stop.
        const size_t available = std::min(size, bytes.size() - body);
        if (id == 0x20746D66) {  // "fmt "
            // The last field read, the bit depth, ends at byte 16 of the chunk.
            if (available < 16) {
                tools::failAt(path, 0, "its fmt chunk is too short");
            }
            format = le(bytes, body, 2);
            channels = le(bytes, body + 2, 2);
            rate = le(bytes, body + 4, 4);
            bits = le(bytes, body + 14, 2);
            // WAVE_FORMAT_EXTENSIBLE names its format in the first two bytes of its GUID.
            if (format == 0xFFFE && available >= 26) {
                format = le(bytes, body + 24, 2);
            }
            haveFormat = true;
        } else if (id == 0x61746164) {  // "data"; a truncated last chunk keeps what is there
            dataAt = body;
            dataSize = available;
            haveData = true;
        }
        if (size > bytes.size() - body) {
            break;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte that it does not
        // count: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    // Checked after the walk because the order is free; where a chunk is repeated, its last
    // occurrence has won.
    if (!haveFormat || !haveData) {
        tools::failAt(path, 0, haveFormat ? "no data chunk" : "no fmt chunk");
    }
    // These limits also protect the arithmetic below: the frame size cannot be zero, and a sample
    // is one to four bytes wide.
    if (format != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) || channels < 1 ||
        channels > 8 || rate == 0) {
        tools::failAt(path, 0,
                      "is not uncompressed PCM of 8, 16, 24 or 32 bits with 1..8 channels "
                      "(format " +
                          std::to_string(format) + ", " + std::to_string(bits) + " bits, " +
                          std::to_string(channels) + " channels)");
    }
    WavSound sound;
    sound.sampleRate = rate;
    const size_t frameBytes = channels * (bits / 8);
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo give two frames and
    // leave 2 bytes unread.
    const size_t frames = dataSize / frameBytes;
    sound.samples.reserve(frames);
    for (size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (uint32_t channel = 0; channel < channels; ++channel) {
            const size_t at = dataAt + frame * frameBytes + channel * (bits / 8);
            if (bits == 8) {
                // 8-bit samples are unsigned around 128, so 0 becomes -1.0 and 128 becomes 0.
                sum += (static_cast<int>(bytes[at]) - 128) / 128.0;
            } else {
                // Signed little-endian of 2, 3 or 4 bytes, read by its top 16 bits' weight.
                const int width = static_cast<int>(bits / 8);
                // Shifting the sample to the top of the word puts its sign bit in bit 31, so one
                // divisor serves all widths: 16-bit 0x4000 becomes 0x40000000, which is 0.5.
                const uint32_t raw = le(bytes, at, width) << (32 - 8 * width);
                sum += static_cast<int32_t>(raw) / 2147483648.0;
            }
        }
        // Rounding can reach 128, one past the int8_t range: a mono 0x7FFF gives 127.996, rounds
        // to 128 and is clamped to 127.
        const double value = std::lround(sum / channels * 128.0);
        sound.samples.push_back(static_cast<int8_t>(std::clamp(value, -128.0, 127.0)));
    }
    return sound;
}

std::vector<uint8_t> encodeWav(const std::vector<int8_t>& samples, uint32_t sampleRate) {
    std::vector<uint8_t> out;
    const uint32_t data = static_cast<uint32_t>(samples.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field, pad byte included: three samples give
    // 40 in a file of 48 bytes.
    put(out, 36 + data + (data & 1), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 1, 2);  // mono
    put(out, sampleRate, 4);
    // Bytes per second, equal to the sample rate because a frame is one byte.
    put(out, sampleRate, 4);
    put(out, 1, 2);
    put(out, 8, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(out, data, 4);
    for (int8_t sample : samples) {
        out.push_back(static_cast<uint8_t>(sample + 128));
    }
    // The pad byte is counted in the RIFF size but not in the data chunk's own size.
    if (data & 1) {
        out.push_back(0);
    }
    return out;
}

}  // namespace modulec
