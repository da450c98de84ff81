// An audio sink that keeps everything a card writes.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/audio.h"

namespace soundtest {

// Keeps announced formats and raw sample bytes in arrival order, with the time of the first block
// only, so a test can check when sound began.
class AudioCapture : public platform::AudioSink {
  public:
    std::vector<platform::AudioFormat> formats;
    std::vector<uint8_t> bytes;
    uint64_t firstTimeNs = 0;
    bool any = false;

    void format(const platform::AudioFormat& format) override { formats.push_back(format); }
    void samples(const uint8_t* data, size_t count, uint64_t timeNs) override {
        if (!any) {
            firstTimeNs = timeNs;
            any = true;
        }
        bytes.insert(bytes.end(), data, data + count);
    }

    std::vector<int16_t> samples16() const {
        std::vector<int16_t> out(bytes.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            // The low byte comes first: 0x34, 0x12 gives 0x1234. An odd last byte is left out.
            out[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
        return out;
    }
};

}  // namespace soundtest
