// Recording frames as PNG and sound as WAV.
#include "linux/recorder.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace platform {

namespace {

constexpr int width = 320;
constexpr int height = 200;

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

[[noreturn]] void failWith(const std::string& path, const std::string& what) {
    throw std::runtime_error(path + ": " + what);
}

}  // namespace

uint8_t dacTo8Bit(uint8_t component) {
    return static_cast<uint8_t>(((component & 0x3F) * 255 + 31) / 63);
}

void writePicturePng(const std::string& path, const uint8_t* pixels, const uint8_t* dac) {
    uint8_t colormap[768];
    for (int i = 0; i < 768; ++i) {
        colormap[i] = dacTo8Bit(dac[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    image.flags = PNG_IMAGE_FLAG_FAST;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels, width, colormap) == 0) {
        const std::string message = image.message;
        png_image_free(&image);
        failWith(path, "cannot write PNG: " + message);
    }
}

WavWriter::WavWriter(std::string pathStem) : stem_(std::move(pathStem)) {}

WavWriter::~WavWriter() {
    finish();
}

void WavWriter::format(const AudioFormat& format) {
    finish();
    format_ = format;
    std::string path = stem_;
    if (!files_.empty()) {
        path += '-';
        path += std::to_string(files_.size() + 1);
    }
    path += ".wav";
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        failWith(path, std::string("cannot write: ") + std::strerror(errno));
    }
    files_.push_back(path);
    dataBytes_ = 0;
    patchHeader();
}

void WavWriter::patchHeader() {
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                          'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    put32(header + 4, 36 + data);
    put16(header + 20, 1);  // PCM
    put16(header + 22, format_.channels);
    put32(header + 24, format_.sampleRate);
    put32(header + 28, format_.sampleRate * format_.frameBytes());
    put16(header + 32, format_.frameBytes());
    put16(header + 34, format_.bits);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, data);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file_);
    std::fseek(file_, 0, SEEK_END);
}

void WavWriter::writeIndex() const {
    std::string text;
    for (const std::string& line : indexLines_) {
        text += line;
    }
    const std::string path = stem_ + ".txt";
    FILE* index = std::fopen(path.c_str(), "w");
    if (index == nullptr) {
        failWith(path, std::string("cannot write: ") + std::strerror(errno));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), index) == text.size();
    if (std::fclose(index) != 0 || !written) {
        failWith(path, "cannot write");
    }
}

void WavWriter::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    if (file_ == nullptr) {
        return;
    }
    if (dataBytes_ == 0 && bytes > 0) {
        const std::string name = std::filesystem::path(files_.back()).filename().string();
        indexLines_.push_back(
            name + " " + std::to_string(timeNs) + " " + std::to_string(format_.sampleRate) + " " +
            std::to_string(format_.channels) + " " + std::to_string(format_.bits) + "\n");
        writeIndex();
    }
    if (std::fwrite(data, 1, bytes, file_) != bytes) {
        failWith(files_.back(), "cannot write");
    }
    dataBytes_ += bytes;
    patchHeader();
}

void WavWriter::finish() {
    if (file_ != nullptr) {
        patchHeader();
        std::fclose(file_);
        file_ = nullptr;
    }
}

Recorder::Recorder(const std::string& directory, Machine* machine)
    : machine_(machine),
      directory_(directory),
      wav_((std::filesystem::path(directory) / "sound").string()) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        failWith(directory, "cannot create: " + error.message());
    }
    const std::string path = (std::filesystem::path(directory) / "frames.txt").string();
    frames_ = std::fopen(path.c_str(), "w");
    if (frames_ == nullptr) {
        failWith(path, std::string("cannot write: ") + std::strerror(errno));
    }
    std::fputs("# frame time_ns timer_interrupts\n", frames_);
}

void Recorder::fail(const std::exception& error) {
    if (!error_.empty()) {
        return;
    }
    error_ = error.what();
    if (machine_ != nullptr) {
        machine_->stop(1);
    }
}

void Recorder::GuardedAudio::format(const AudioFormat& format) {
    if (!recorder_.error_.empty()) {
        return;
    }
    try {
        recorder_.wav_.format(format);
    } catch (const std::exception& error) {
        recorder_.fail(error);
    }
}

void Recorder::GuardedAudio::samples(const uint8_t* data, size_t bytes, uint64_t timeNs) {
    if (!recorder_.error_.empty()) {
        return;
    }
    try {
        recorder_.wav_.samples(data, bytes, timeNs);
    } catch (const std::exception& error) {
        recorder_.fail(error);
    }
}

void Recorder::retrace(const Picture& picture) {
    // Text mode: the console has it.
    if (picture.pixels == nullptr || !error_.empty()) {
        return;
    }
    try {
        recordPicture(picture);
    } catch (const std::exception& error) {
        fail(error);
    }
}

void Recorder::recordPicture(const Picture& picture) {
    const size_t pixels = static_cast<size_t>(width) * height;
    if (lastPixels_.size() == pixels &&
        std::memcmp(lastPixels_.data(), picture.pixels, pixels) == 0 &&
        std::memcmp(lastDac_.data(), picture.dac, 768) == 0) {
        return;
    }
    lastPixels_.assign(picture.pixels, picture.pixels + pixels);
    lastDac_.assign(picture.dac, picture.dac + 768);
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png",
                  static_cast<unsigned long long>(picture.frameNumber));
    writePicturePng((std::filesystem::path(directory_) / name).string(), picture.pixels,
                    picture.dac);
    std::fprintf(frames_, "%llu %llu %llu\n", static_cast<unsigned long long>(picture.frameNumber),
                 static_cast<unsigned long long>(picture.timeNs),
                 static_cast<unsigned long long>(picture.timerInterrupts));
    ++framesWritten_;
}

void Recorder::finish() {
    wav_.finish();
    if (frames_ != nullptr) {
        std::fclose(frames_);
        frames_ = nullptr;
    }
}

}  // namespace platform
