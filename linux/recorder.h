// --record DIR: every new picture at a retrace as DIR/NNNNNN.png (NNNNNN = the retrace number),
// with a line "frame time_ns timer_interrupts" in DIR/frames.txt, and the sound as it comes from
// the card, unconverted, in DIR/sound.wav (sound-2.wav, ... after a change of format).
// A retrace that shows the same picture and palette as the last recorded one adds nothing.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "pc/audio.h"
#include "pc/machine.h"

namespace platform {

// A WAV file written as the samples come; the sizes in its header are kept right at every
// write, so a run that ends abruptly still leaves a playable file. STEM.txt tells when each
// file's first sample sounds: a line "FILE first_sample_ns sample_rate channels bits" per file,
// in machine time (the clock of frames.txt), so a file's t = 0 lies at first_sample_ns.
class WavWriter : public AudioSink {
  public:
    explicit WavWriter(std::string pathStem);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    void format(const AudioFormat& format) override;
    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override;
    void finish();
    // The files written so far.
    const std::vector<std::string>& files() const { return files_; }

  private:
    void patchHeader();
    void writeIndex() const;

    std::string stem_;
    std::vector<std::string> files_;
    std::vector<std::string> indexLines_;  // one per file that has samples
    FILE* file_ = nullptr;
    AudioFormat format_{};
    uint64_t dataBytes_ = 0;
};

// A write that fails in the middle of a run (a full disk, say) does not unwind through the show:
// the recorder keeps the first error, writes nothing more and stops the machine with exit code
// 1 at its next platform call; the host then prints the error.
class Recorder : public Frontend {
  public:
    // Creates the directory when missing; throws std::runtime_error when it cannot.
    explicit Recorder(const std::string& directory, Machine* machine = nullptr);
    ~Recorder() override { finish(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    void retrace(const Picture& picture) override;
    AudioSink& audio() { return audio_; }
    void finish();
    uint64_t framesWritten() const { return framesWritten_; }
    // The first write error of the run, empty while there is none.
    const std::string& error() const { return error_; }

  private:
    // Hands the card's samples to the WAV writer unless the recording has failed.
    class GuardedAudio : public AudioSink {
      public:
        explicit GuardedAudio(Recorder& recorder) : recorder_(recorder) {}
        void format(const AudioFormat& format) override;
        void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override;

      private:
        Recorder& recorder_;
    };

    void recordPicture(const Picture& picture);
    void fail(const std::exception& error);

    Machine* machine_;
    std::string error_;
    GuardedAudio audio_{*this};
    std::string directory_;
    FILE* frames_ = nullptr;
    WavWriter wav_;
    std::vector<uint8_t> lastPixels_;
    std::vector<uint8_t> lastDac_;
    uint64_t framesWritten_ = 0;
};

// A 320x200 picture with its 6-bit DAC as an indexed PNG, the palette scaled to 8 bits as a
// VGA capture does (c * 255 / 63, rounded). Throws std::runtime_error on failure.
void writePicturePng(const std::string& path, const uint8_t* pixels, const uint8_t* dac);
uint8_t dacTo8Bit(uint8_t component);

}  // namespace platform
