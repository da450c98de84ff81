// SDL2's queued audio: the device opened per format, silence to align a stream's start.
#include "linux/audio_device.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "linux/display_errors.h"
#include "pc/machine.h"

namespace platform::host {

AudioDevice::~AudioDevice() {
    close();
}

// A failure is remembered in failed_, which nothing here resets, so a later format change neither
// retries nor prints the line again.
void AudioDevice::format(const AudioFormat& format) {
    close();
    if (failed_) {
        return;
    }
    quietAlsaMessages();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        silent(SDL_GetError());
        return;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(format.sampleRate);
    wanted.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    wanted.channels = format.channels;
    // About 5 ms per device period, never less, so the queue can stay short.
    wanted.samples = static_cast<Uint16>((format.sampleRate + 199) / 200);
    // With no callback SDL takes the sound from its queue, and with no changes allowed it converts
    // to the hardware itself, so format_ describes the queued bytes exactly.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
        silent(SDL_GetError());
        return;
    }
    format_ = format;
    // Signed 16-bit samples rest at 0, unsigned 8-bit ones at the midpoint 80h.
    silence_ = format.bits == 16 ? 0x00 : 0x80;
    // Makes the next samples() call align the new stream; until then queuedNs() answers 0.
    aligned_ = false;
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    if (device_ == 0 || machine_ == nullptr) {
        return;
    }
    const uint32_t frameBytes = format_.frameBytes();
    if (!aligned_ || SDL_GetQueuedAudioSize(device_) == 0) {
        // Start (or restart after running dry): frame i should sound at its time plus the
        // latency, counted from the host's present (the machine's clock may lag it).
        const uint64_t now = machine_->hostTimeNs();
        const uint64_t frames = bytes / frameBytes;
        uint64_t skip = 0;
        // At 40,000 Hz, a block timed 100 ms and met at 135 ms loses its first 200 frames: frame
        // 200, at 105 ms, is the first that can still sound 30 ms late.
        while (skip < frames && frameTimeNs(timeNs, skip) + latencyNs < now) {
            ++skip;
        }
        // The whole block is too old, or empty. The next block tries the alignment again.
        if (skip == frames) {
            return;
        }
        // The loop stopped at a frame due now or later, so this unsigned difference cannot wrap.
        // Met at 110 ms instead, the same block gets 20 ms of silence, 800 frames.
        const uint64_t lead = frameTimeNs(timeNs, skip) + latencyNs - now;
        queueSilence(lead * format_.sampleRate / 1'000'000'000);
        data += skip * frameBytes;
        bytes -= skip * frameBytes;
        aligned_ = true;
        stalled_ = false;
    }
    SDL_QueueAudio(device_, data, static_cast<Uint32>(bytes));
}

uint64_t AudioDevice::queuedNs() const {
    if (device_ == 0 || !aligned_ || stalled_) {
        return 0;
    }
    // Widened to 64 bits before multiplying: 7056 bytes of 16-bit stereo at 44,100 Hz give
    // 40,000,000 ns.
    return uint64_t{SDL_GetQueuedAudioSize(device_)} * 1'000'000'000 /
           (uint64_t{format_.sampleRate} * format_.frameBytes());
}

uint32_t AudioDevice::queuedBytes() const {
    return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0;
}

uint64_t AudioDevice::frameTimeNs(uint64_t firstNs, uint64_t frame) const {
    // Counted from the block's first frame, so the rounding of single frames does not add up.
    return firstNs + frame * 1'000'000'000 / format_.sampleRate;
}

void AudioDevice::queueSilence(uint64_t frames) {
    std::vector<uint8_t> silence(frames * format_.frameBytes(), silence_);
    if (!silence.empty()) {
        SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size()));
    }
}

void AudioDevice::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        // Zero marks the device as closed, so the destructor can follow an earlier close().
        device_ = 0;
    }
}

void AudioDevice::silent(const char* why) {
    failed_ = true;
    std::fprintf(stderr, "intro: no audio device (%s): the show runs silent\n", why);
}

}  // namespace platform::host
