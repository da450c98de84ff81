// The card's sound to the page.
#include "web/host/page_audio.h"

#include "web/host/page.h"

namespace web {

void PageAudio::format(const platform::AudioFormat& format) {
    page::audioFormat(format.sampleRate, format.channels, format.bits);
}

void PageAudio::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    page::audioSamples(data, bytes, timeNs / 1e6);
}

}  // namespace web
