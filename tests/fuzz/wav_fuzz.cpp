// The WAV reader of sampled instruments on any file: samples, or a ToolError.
#include <cstdint>
#include <vector>

#include "tools/common/command.h"
#include "tools/modulec/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const modulec::WavSound sound =
            modulec::decodeWav(std::vector<uint8_t>(data, data + size), "fuzz.wav");
        if (sound.sampleRate == 0) {
            __builtin_trap();
        }
    } catch (const tools::ToolError&) {
    }
    return 0;
}
