// Recorded pictures as PNG files, written by a few worker threads.
#include "linux/picture_encoders.h"

#include <malloc.h>
#include <png.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

constexpr int width = 320;
constexpr int height = 200;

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
    // The stream png_image_write_to_file would write (and the same bytes), through a buffer
    // that takes a whole picture, so that it reaches the file in one system call, not one per
    // 4 KB.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error(path + ": cannot write PNG: " + std::strerror(errno));
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 17);
    errno = 0;
    const bool encoded = png_image_write_to_stdio(&image, file, 0, pixels, width, colormap) != 0;
    // libpng says only "Write Error" when the file cannot take the bytes: the system's reason.
    const int encodeError = errno;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        const std::string message = !encoded && encodeError == 0 ? std::string(image.message)
                                    : !encoded                   ? std::strerror(encodeError)
                                               : std::strerror(errno != 0 ? errno : EIO);
        png_image_free(&image);
        std::remove(path.c_str());
        throw std::runtime_error(path + ": cannot write PNG: " + message);
    }
}

PictureEncoders::PictureEncoders(unsigned threads) {
    if (threads == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        threads = std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 8u);
    }
    capacity_ = 2 * threads;
    // Each picture's encoder takes a few hundred KB that glibc would hand back to the system
    // when it is freed and fault in again for the next picture (300,000 page faults and about a
    // second of system time a show): the memory is kept for reuse instead.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    // The workers start with every signal blocked, so that the host's handlers (which stop the
    // machine) always run on the machine's own thread.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { work(); });
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PictureEncoders::~PictureEncoders() {
    finish();
}

void PictureEncoders::encode(const std::string& path, const uint8_t* pixels, const uint8_t* dac) {
    std::unique_lock lock(mutex_);
    jobTaken_.wait(lock, [this] { return queue_.size() < capacity_ || failed() || closing_; });
    if (failed() || closing_) {
        return;
    }
    std::unique_ptr<Job> job;
    if (spare_.empty()) {
        job = std::make_unique<Job>();
    } else {
        job = std::move(spare_.back());
        spare_.pop_back();
    }
    job->sequence = nextSequence_++;
    job->path = path;
    std::memcpy(job->pixels.data(), pixels, pixelBytes);
    std::memcpy(job->dac.data(), dac, dacBytes);
    queue_.push_back(std::move(job));
    jobReady_.notify_one();
}

void PictureEncoders::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        jobReady_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) {
            return;
        }
        std::unique_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        jobTaken_.notify_one();
        lock.unlock();
        std::string failure;
        try {
            writePicturePng(job->path, job->pixels.data(), job->dac.data());
        } catch (const std::exception& error) {
            failure = error.what();
        }
        lock.lock();
        if (!failure.empty() && (!failed() || job->sequence < errorSequence_)) {
            errorSequence_ = job->sequence;
            error_ = failure;
            failed_.store(true, std::memory_order_release);
            jobTaken_.notify_all();
        }
        spare_.push_back(std::move(job));
    }
}

void PictureEncoders::finish() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    jobReady_.notify_all();
    jobTaken_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

std::string PictureEncoders::error() const {
    const std::lock_guard lock(mutex_);
    return error_;
}

}  // namespace platform
