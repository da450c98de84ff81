// The audio output's fan-out to its sinks.
#include "pc/audio.h"

namespace platform {

void AudioOutput::setFormat(const AudioFormat& format) {
    if (format == format_) {
        return;
    }
    // Stored even while muted, so that setMuted can announce the latest format later.
    format_ = format;
    if (muted_) {
        return;
    }
    for (AudioSink* sink : sinks_) {
        sink->format(format);
    }
}

void AudioOutput::setMuted(bool muted) {
    // Only the change from muted to unmuted announces, and only once a sample rate has been set.
    if (muted_ && !muted && format_.sampleRate != 0) {
        for (AudioSink* sink : sinks_) {
            sink->format(format_);
        }
    }
    muted_ = muted;
}

void AudioOutput::write(const void* data, size_t bytes, uint64_t timeNs) {
    const uint32_t frame = format_.frameBytes();
    if (muted_ || frame == 0 || format_.sampleRate == 0) {
        return;
    }
    // With 16-bit stereo a frame is 4 bytes, so 10 bytes become 8.
    bytes -= bytes % frame;
    if (bytes == 0) {
        return;
    }
    for (AudioSink* sink : sinks_) {
        sink->samples(static_cast<const uint8_t*>(data), bytes, timeNs);
    }
}

}  // namespace platform
