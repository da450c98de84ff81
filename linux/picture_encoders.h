// PNG encoding of recorded pictures on worker threads of the host, so that a recorded run goes
// on while its earlier pictures are compressed. Each file is the same bytes whichever thread
// writes it and whenever; the machine and the show stay on their one thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"

namespace platform {

// A 320x200 picture with its 6-bit DAC as an indexed PNG, the palette scaled to 8 bits as a
// VGA capture does (c * 255 / 63, rounded). Throws std::runtime_error "PATH: cannot write PNG:
// WHY" on failure.
void writePicturePng(const std::string& path, const uint8_t* pixels, const uint8_t* dac);
uint8_t dacTo8Bit(uint8_t component);

class PictureEncoders {
  public:
    static constexpr size_t pixelBytes = Picture::pixelBytes;
    static constexpr size_t dacBytes = Picture::dacBytes;

    // threads 0: one fewer than the host's processors, at least one and at most eight.
    explicit PictureEncoders(unsigned threads = 0);
    ~PictureEncoders();
    PictureEncoders(const PictureEncoders&) = delete;
    PictureEncoders& operator=(const PictureEncoders&) = delete;

    // Copies the picture and its 6-bit DAC and returns; waits only while twice as many pictures
    // as there are threads are still to be written. Nothing is taken after a failure.
    void encode(const std::string& path, const uint8_t* pixels, const uint8_t* dac);
    // Waits until every picture handed over is written, then ends the threads.
    void finish();
    // Whether a write has failed; cheap enough to ask at every retrace.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // The message of the failure of the earliest picture handed over that failed, or empty.
    std::string error() const;

  private:
    struct Job {
        uint64_t sequence = 0;
        std::string path;
        std::array<uint8_t, pixelBytes> pixels;
        std::array<uint8_t, dacBytes> dac;
    };

    void work();

    mutable std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable jobTaken_;
    std::deque<std::unique_ptr<Job>> queue_;
    std::vector<std::unique_ptr<Job>> spare_;  // written jobs, kept for the next pictures
    size_t capacity_ = 0;
    uint64_t nextSequence_ = 0;
    bool closing_ = false;
    std::atomic<bool> failed_{false};
    uint64_t errorSequence_ = 0;
    std::string error_;
    std::vector<std::thread> threads_;
};

}  // namespace platform
