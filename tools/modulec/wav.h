// WAV files for sampled instruments: PCM, 8 or 16 bits, mono or stereo, in; 8-bit mono out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modulec {

struct WavSound {
    uint32_t sampleRate = 0;
    std::vector<int8_t> samples;  // mono (the channels' mean), signed 8-bit, rounded
};

// Throws tools::ToolError "PATH: WHAT" for anything but an uncompressed PCM WAV of 8 or 16 bits
// (or 24, 32) with 1..8 channels.
WavSound decodeWav(const std::vector<uint8_t>& bytes, const std::string& path);

// An 8-bit mono PCM WAV of signed samples (stored unsigned, as the format has it).
std::vector<uint8_t> encodeWav(const std::vector<int8_t>& samples, uint32_t sampleRate);

}  // namespace modulec
