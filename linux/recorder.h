// --record DIR: every new picture at a retrace as DIR/NNNNNN.png (NNNNNN = the retrace number),
// with a line "frame time_ns timer_interrupts" in DIR/frames.txt, and the sound as it comes from
// the card, unconverted, in DIR/sound.wav (sound-2.wav, ... after a change of format).
// A retrace that shows the same picture and palette as the last recorded one adds nothing.
// The pictures are encoded on worker threads (picture_encoders.h); everything else is written
// in turn on the machine's thread.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "linux/picture_encoders.h"
#include "pc/audio.h"
#include "pc/machine.h"

namespace platform {

// A WAV file written as the samples come. Its header is written once more at the end with the
// sizes; until then it claims the largest size, so that a run killed outright still leaves a
// file that players read to its end. STEM.txt tells when each file's first sample sounds: a
// line "FILE first_sample_ns sample_rate channels bits" per file, in machine time (the clock of
// frames.txt), so a file's t = 0 lies at first_sample_ns. Every failed write, seek or close
// throws std::runtime_error "PATH: cannot write: WHY".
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
    void writeHeader(uint64_t dataBytes);
    void writeIndex() const;
    [[noreturn]] void fail(int error);

    std::string stem_;
    std::vector<std::string> files_;
    std::vector<std::string> indexLines_;  // one per file that has samples
    FILE* file_ = nullptr;
    AudioFormat format_{};
    uint64_t dataBytes_ = 0;
};

// A write that fails in the middle of a run (a full disk, say) does not unwind through the show:
// the recorder keeps the first error, writes nothing more and stops the machine with exit code
// 1 at its next platform call; the host then prints the error. finish() reports the failures
// of the last writes the same way.
class Recorder : public Frontend {
  public:
    // Creates the directory when missing; throws std::runtime_error when it cannot, or when it
    // holds anything already (an earlier recording's pictures would stand beside this one's).
    // encoderThreads 0: as PictureEncoders chooses.
    explicit Recorder(const std::string& directory, Machine* machine = nullptr,
                      unsigned encoderThreads = 0);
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
    void fail(const std::string& error);
    // Takes a picture encoder's failure as the run's error.
    bool encodersFailed();
    void closeFrames();

    Machine* machine_;
    std::string error_;
    bool errorFromEncoders_ = false;
    GuardedAudio audio_{*this};
    std::string directory_;
    std::string framesPath_;
    FILE* frames_ = nullptr;
    WavWriter wav_;
    PictureEncoders encoders_;
    std::vector<uint8_t> lastPixels_;
    std::vector<uint8_t> lastDac_;
    uint64_t framesWritten_ = 0;
};

}  // namespace platform
