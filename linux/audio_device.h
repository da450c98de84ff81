// The card's sound on the host's audio device (SDL2), queued from the machine's thread.
//
// A stream starts with the present: it is aligned so that a frame sounds latencyNs after its
// machine time (what is older than that at the start, the silence before the first sound, is
// left out), and again after the device ran dry. From then on every frame is queued; the window
// paces the machine so that the queue stays short (linux/window.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/audio.h"

namespace platform {
class Machine;
}

namespace platform::host {

class AudioDevice : public AudioSink {
  public:
    // What a stream starts with queued.
    static constexpr uint64_t latencyNs = 30'000'000;

    ~AudioDevice() override;
    void setMachine(Machine* machine) { machine_ = machine; }

    // AudioSink: opens the device for the format (one line on stderr if there is none).
    void format(const AudioFormat& format) override;
    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override;

    // What the device still has to play before the next frame queued, or 0 without a stream.
    uint64_t queuedNs() const;
    uint32_t queuedBytes() const;
    // The device has not played for a long time: it is not worth waiting for.
    void markStalled() { stalled_ = true; }

  private:
    uint64_t frameTimeNs(uint64_t firstNs, uint64_t frame) const;
    void queueSilence(uint64_t frames);
    void close();
    void silent(const char* why);

    Machine* machine_ = nullptr;
    uint32_t device_ = 0;  // SDL_AudioDeviceID
    AudioFormat format_{};
    uint8_t silence_ = 0;
    bool aligned_ = false;
    bool stalled_ = false;
    bool failed_ = false;
};

}  // namespace platform::host
