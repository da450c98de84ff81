// Recording frames as PNG and sound as WAV.
#include "linux/recorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace platform {

namespace {

// Writes a run's pictures, frame list and sound, and turns any write failure into one kept error.
// retrace() passes new pictures to recordPicture(), which queues them for the encoder threads and
// adds a line to the frame list; GuardedAudio passes sound to WavWriter, where format() must open
// a file before samples() has an effect. The writing code throws, and the Recorder entry points
// catch and call fail(), which keeps the first message and stops the machine. Once error_ is set,
// those entry points return early. finish() ends the encoders before it closes the other files.
void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, as WAV is little-endian: 0x0001F400 is stored as 00 F4 01 00.
void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

[[noreturn]] void failWith(const std::string& path, const std::string& what) {
    throw std::runtime_error(path + ": " + what);
}

std::string cannotWrite(int error) {
    return std::string("cannot write: ") + std::strerror(error);
}

// A failed fwrite or fclose may leave errno at 0 (a short write with no error of its own).
int lastError() {
    // Callers clear errno just before the write, so that an older error is not reported as its
    // cause.
    return errno != 0 ? errno : EIO;
}

// The data size a WAV header claims while the run goes on: as much as it can hold.
constexpr uint64_t sizeStillOpen = 0xFFFFFFFFu - 36;

}  // namespace

WavWriter::WavWriter(std::string pathStem) : stem_(std::move(pathStem)) {}

WavWriter::~WavWriter() {
    try {
        finish();
    } catch (const std::exception&) {
        // Only a finish() called before reports; a destructor has no one to tell.
    }
}

void WavWriter::fail(int error) {
    // Copies the name for the message, then closes and clears file_ before throwing, so later
    // samples() and finish() calls return at once.
    const std::string path = files_.back();
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    failWith(path, cannotWrite(error));
}

void WavWriter::format(const AudioFormat& format) {
    // Must come before format_ changes: finish() rewrites the previous file's header from the old
    // format_.
    finish();
    format_ = format;
    std::string path = stem_;
    // The first file is STEM.wav; with one file already listed the next is STEM-2.wav.
    if (!files_.empty()) {
        path += '-';
        path += std::to_string(files_.size() + 1);
    }
    path += ".wav";
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        failWith(path, cannotWrite(errno));
    }
    files_.push_back(path);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    dataBytes_ = 0;
    // Reserves the first 44 bytes, so the samples follow the header.
    writeHeader(sizeStillOpen);
}

void WavWriter::writeHeader(uint64_t dataBytes) {
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                          'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    // Capped so that 36 + data still fits in 32 bits: the largest value gives exactly 0xFFFFFFFF.
    const uint32_t data = static_cast<uint32_t>(std::min(dataBytes, sizeStillOpen));
    put32(header + 4, 36 + data);
    put16(header + 20, 1);  // PCM
    put16(header + 22, format_.channels);
    put32(header + 24, format_.sampleRate);
    // Bytes per second: 44100 frames of 4 bytes make 176400.
    put32(header + 28, format_.sampleRate * format_.frameBytes());
    put16(header + 32, format_.frameBytes());
    put16(header + 34, format_.bits);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data);
    errno = 0;
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        fail(lastError());
    }
}

// Rewrites the whole list and closes it each time, so the lines known so far are on file while the
// run goes on.
void WavWriter::writeIndex() const {
    std::string text;
    for (const std::string& line : indexLines_) {
        text += line;
    }
    const std::string path = stem_ + ".txt";
    FILE* index = std::fopen(path.c_str(), "w");
    if (index == nullptr) {
        failWith(path, cannotWrite(errno));
    }
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), index) == text.size();
    // fclose stands first in the test, so the file is closed even when the write failed.
    if (std::fclose(index) != 0 || !written) {
        failWith(path, cannotWrite(lastError()));
    }
}

void WavWriter::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    if (file_ == nullptr) {
        return;
    }
    // dataBytes_ is 0 until a file's first bytes are written, so the index line takes the time of
    // its first non-empty block.
    if (dataBytes_ == 0 && bytes > 0) {
        const std::string name = std::filesystem::path(files_.back()).filename().string();
        indexLines_.push_back(
            name + " " + std::to_string(timeNs) + " " + std::to_string(format_.sampleRate) + " " +
            std::to_string(format_.channels) + " " + std::to_string(format_.bits) + "\n");
        writeIndex();
    }
    errno = 0;
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
        fail(lastError());
    }
    dataBytes_ += bytes;
}

// Does nothing without an open file, so format(), Recorder::finish() and the destructor may all
// call it.
void WavWriter::finish() {
    if (file_ == nullptr) {
        return;
    }
    // The data first, so that a full disk is reported before the header is touched.
    errno = 0;
    if (std::fflush(file_) != 0) {
        fail(lastError());
    }
    writeHeader(dataBytes_);
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    // Cleared before the check, because fclose ends the stream even when it fails.
    file_ = nullptr;
    if (!closed) {
        failWith(files_.back(), cannotWrite(lastError()));
    }
}

// The members are built before the directory exists; that works because WavWriter opens nothing
// until format() and the encoder threads wait for a first picture.
Recorder::Recorder(const std::string& directory, Machine* machine, unsigned encoderThreads)
    : machine_(machine),
      directory_(directory),
      framesPath_((std::filesystem::path(directory) / "frames.txt").string()),
      wav_((std::filesystem::path(directory) / "sound").string()),
      encoders_(encoderThreads) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        failWith(directory, "cannot create: " + error.message());
    }
    // is_empty returns false on an error as well, so error decides which of the two messages is
    // given.
    if (!std::filesystem::is_empty(directory, error) || error) {
        failWith(directory, error ? "cannot read: " + error.message()
                                  : "is not empty (--record writes into a new or empty directory)");
    }
    frames_ = std::fopen(framesPath_.c_str(), "w");
    if (frames_ == nullptr) {
        failWith(framesPath_, cannotWrite(errno));
    }
    std::setvbuf(frames_, nullptr, _IOFBF, 1 << 16);
    std::fputs("# frame time_ns timer_interrupts\n", frames_);
}

// Later errors are dropped, as they often follow from the first. Without a machine the error is
// just kept for error().
void Recorder::fail(const std::string& error) {
    if (!error_.empty()) {
        return;
    }
    error_ = error;
    if (machine_ != nullptr) {
        machine_->stop(1);
    }
}

bool Recorder::encodersFailed() {
    if (!encoders_.failed()) {
        return false;
    }
    if (error_.empty()) {
        // Set when no other error came first, so that finish() may replace an encoder's message
        // but not that of a failed sound or frame list write.
        errorFromEncoders_ = true;
    }
    fail(encoders_.error());
    return true;
}

void Recorder::GuardedAudio::format(const AudioFormat& format) {
    if (!recorder_.error_.empty() || recorder_.encodersFailed()) {
        return;
    }
    try {
        recorder_.wav_.format(format);
    } catch (const std::exception& error) {
        recorder_.fail(error.what());
    }
}

void Recorder::GuardedAudio::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    if (!recorder_.error_.empty() || recorder_.encodersFailed()) {
        return;
    }
    try {
        recorder_.wav_.samples(data, bytes, timeNs);
    } catch (const std::exception& error) {
        recorder_.fail(error.what());
    }
}

void Recorder::retrace(const Picture& picture) {
    // Text mode: the console has it.
    if (picture.pixels == nullptr || !error_.empty() || encodersFailed()) {
        return;
    }
    try {
        recordPicture(picture);
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

void Recorder::recordPicture(const Picture& picture) {
    const size_t pixels = PictureEncoders::pixelBytes;
    // Before the first picture lastPixels_ is empty, so the size test fails and nothing is
    // compared. A palette change alone counts as a new picture.
    if (lastPixels_.size() == pixels &&
        std::memcmp(lastPixels_.data(), picture.pixels, pixels) == 0 &&
        std::memcmp(lastDac_.data(), picture.dac, PictureEncoders::dacBytes) == 0) {
        return;
    }
    lastPixels_.assign(picture.pixels, picture.pixels + pixels);
    lastDac_.assign(picture.dac, picture.dac + PictureEncoders::dacBytes);
    char name[32];
    // Frame 42 becomes 000042.png.
    std::snprintf(name, sizeof name, "%06llu.png",
                  static_cast<unsigned long long>(picture.frameNumber));
    encoders_.encode((std::filesystem::path(directory_) / name).string(), picture.pixels,
                     picture.dac);
    errno = 0;
    // Written once the picture is queued, perhaps before its PNG exists.
    if (std::fprintf(frames_, "%llu %llu %llu\n",
                     static_cast<unsigned long long>(picture.frameNumber),
                     static_cast<unsigned long long>(picture.timeNs),
                     static_cast<unsigned long long>(picture.timerInterrupts)) < 0) {
        failWith(framesPath_, cannotWrite(lastError()));
    }
    ++framesWritten_;
}

void Recorder::closeFrames() {
    if (frames_ == nullptr) {
        return;
    }
    errno = 0;
    const bool closed = std::fclose(frames_) == 0;
    frames_ = nullptr;
    if (!closed) {
        failWith(framesPath_, cannotWrite(lastError()));
    }
}

void Recorder::finish() {
    // Joins the workers first, so every picture's outcome is known before the error is settled.
    encoders_.finish();
    encodersFailed();
    // A later picture may have failed first; the line names the earliest of those that failed.
    if (errorFromEncoders_) {
        // If the eighth picture failed first and the sixth failed later, the message changes to
        // the sixth's.
        error_ = encoders_.error();
    }
    try {
        wav_.finish();
    } catch (const std::exception& error) {
        fail(error.what());
    }
    // A separate try, so a failure in the sound file does not keep the frame list from being
    // closed.
    try {
        closeFrames();
    } catch (const std::exception& error) {
        fail(error.what());
    }
}

}  // namespace platform
