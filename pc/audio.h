// The machine's sound output: cards write their samples here in their own format, and the
// sinks (a WAV file under --record, the host's audio device in a window) take them as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct AudioFormat {
    uint32_t sampleRate = 0;  // frames per second
    uint8_t channels = 1;     // 1 mono, 2 stereo (interleaved left, right)
    uint8_t bits = 8;         // 8: unsigned, 16: signed little-endian
    uint32_t frameBytes() const { return channels * (bits / 8u); }
    bool operator==(const AudioFormat&) const = default;
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // The format of the samples that follow (the first call comes before any samples).
    virtual void format(const AudioFormat& format) = 0;
    // Whole frames in the last announced format, at machine time timeNs (the first frame).
    virtual void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) = 0;
};

class AudioOutput {
  public:
    void addSink(AudioSink& sink) { sinks_.push_back(&sink); }
    bool hasSinks() const { return !sinks_.empty(); }

    // A card announces its format when it starts (or changes) its output.
    void setFormat(const AudioFormat& format);
    const AudioFormat& format() const { return format_; }
    // Writes whole frames; a partial frame at the end is dropped.
    void write(const void* data, size_t bytes, uint64_t timeNs);
    // Muted, writes reach no sink; unmuted again, the sinks hear the current format first.
    void setMuted(bool muted);

  private:
    std::vector<AudioSink*> sinks_;
    AudioFormat format_{};
    bool muted_ = false;
};

}  // namespace platform
