// The record of a whole run: what a user of the program sees and hears, in a short text that
// can be stored and compared line by line.
//
//   exit CODE
//   console "TEXT"                   the console output, one line per line, C escapes
//   sound RATE Hz, C channels, B bits: N bytes, fnv1a HASH     one per stream (sound.wav,
//                                    sound-2.wav, ...); the hash covers the WAV's data chunk
//   pictures COUNT
//   RETRACE TIME_NS TIMER_INTERRUPTS HASH      every presented picture, as --record's
//                                    frames.txt lists them; the hash covers the 64,000 palette
//                                    indices, then the 768 DAC bytes (6 bits each)
//
// It sees what the host's recorder sees: the retraces that show a new picture or palette in
// mode 13h, and the card's samples as the card makes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/audio.h"
#include "pc/machine.h"

namespace golden {

class RunRecord : public platform::Frontend, public platform::AudioSink {
  public:
    void retrace(const platform::Picture& picture) override;
    void format(const platform::AudioFormat& format) override;
    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override;

    // The whole record, once the run has ended.
    std::string text(int exitCode, const std::string& console) const;

  private:
    struct Stream {
        platform::AudioFormat format;
        uint64_t bytes = 0;
        uint64_t hash = 0;
    };
    std::vector<std::string> pictureLines_;
    std::vector<Stream> streams_;
    std::vector<uint8_t> lastPixels_;
    std::vector<uint8_t> lastDac_;
};

// The console text in the record's form: "console \"...\"" lines.
std::string consoleLines(const std::string& console);

}  // namespace golden
