// The card's sound on its way to the page's AudioWorklet (web/page/audio.js), unconverted.
#pragma once

#include "pc/audio.h"

namespace web {

class PageAudio : public platform::AudioSink {
  public:
    void format(const platform::AudioFormat& format) override;
    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override;
};

}  // namespace web
