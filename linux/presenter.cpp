// The drawing thread: renderer, textures, the two-step scaling, presentation.
#include "linux/presenter.h"

#include <algorithm>
#include <cstring>

#include "linux/recorder.h"

namespace platform::host {

namespace {

// Takes pictures from another thread and puts the latest one on the window from a single drawing
// thread. show() copies a picture into handed_ under mutex_ and signals wake_; run() swaps it out,
// turns its indices into ARGB, uploads them to texture_, and draw() scales and presents it. The
// sequence number then goes into drawn_ for takeDrawn() to collect. The renderer and its textures
// are created, used and destroyed inside run(), so they need no lock.
constexpr size_t dacBytes = Picture::dacBytes;

}  // namespace

// Takes the largest 4:3 rectangle, then for integer fit replaces it with a whole multiple of
// 320x240. A 1000x600 window gives height 750, too tall, so 800x600 at (100, 0); with integer fit,
// whole is min(3, 2) = 2 and the area is 640x480 at (180, 60). A window below 320x240 has whole 0
// and keeps the plain 4:3 area.
SDL_Rect pictureArea(int outputWidth, int outputHeight, PictureFit fit) {
    if (fit == PictureFit::stretch) {
        return SDL_Rect{0, 0, outputWidth, outputHeight};
    }
    int width = outputWidth;
    int height = outputWidth * 3 / 4;
    if (height > outputHeight) {
        height = outputHeight;
        width = outputHeight * 4 / 3;
    }
    const int whole = std::min(outputWidth / displayWidth, outputHeight / displayHeight);
    if (fit == PictureFit::integer && whole >= 1) {
        width = displayWidth * whole;
        height = displayHeight * whole;
    }
    return SDL_Rect{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

std::unique_ptr<Presenter> Presenter::start(SDL_Window* window, PictureFit fit) {
    std::unique_ptr<Presenter> presenter(new Presenter(window, fit));
    presenter->thread_ = std::thread([p = presenter.get()] { p->run(); });
    std::unique_lock<std::mutex> lock(presenter->mutex_);
    // setUp() runs on the new thread, so its result is known once run() has set started_ to 1 or
    // -1.
    presenter->wake_.wait(lock, [&] { return presenter->started_ != 0; });
    if (presenter->started_ < 0) {
        lock.unlock();
        // After this join thread_ is no longer joinable, and the destructor skips its own.
        presenter->thread_.join();
        return nullptr;
    }
    return presenter;
}

Presenter::Presenter(SDL_Window* window, PictureFit fit)
    : window_(window), fit_(fit), handed_(picturePixels + dacBytes) {}

Presenter::~Presenter() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Presenter::show(const uint8_t* pixels, const uint8_t* dac, uint64_t sequence) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (pixels != nullptr) {
            std::memcpy(handed_.data(), pixels, picturePixels);
            std::memcpy(handed_.data() + picturePixels, dac, dacBytes);
        }
        // An empty window leaves the old bytes in handed_; this flag alone tells run() not to use
        // them.
        handedEmpty_ = pixels == nullptr;
        handedSequence_ = sequence;
        haveHanded_ = true;
    }
    wake_.notify_all();
}

void Presenter::redraw() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Leaves haveHanded_ alone, so run() presents texture_ as it stands and reports no
        // sequence number again.
        redrawWanted_ = true;
    }
    wake_.notify_all();
}

std::vector<uint64_t> Presenter::takeDrawn() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint64_t> drawn;
    // The swap empties drawn_, so each number is returned once; drawnCount_ keeps counting.
    drawn.swap(drawn_);
    return drawn;
}

uint64_t Presenter::picturesDrawn() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return drawnCount_;
}

bool Presenter::setUp() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // If the query fails targets_ stays false, and draw() copies straight to the window.
        targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 pictureWidth, pictureHeight);
    if (texture_ == nullptr) {
        return false;
    }
    // Nearest sampling keeps pixel edges sharp when draw() enlarges the picture.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    return true;
}

// Also cleans up after a setUp() that stopped halfway, hence the null checks. Textures go before
// the renderer, since destroying the renderer frees its textures too.
void Presenter::tearDown() {
    if (magnified_ != nullptr) {
        SDL_DestroyTexture(magnified_);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
}

void Presenter::run() {
    const bool ready = setUp();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        started_ = ready ? 1 : -1;
    }
    wake_.notify_all();
    if (!ready) {
        tearDown();
        return;
    }
    // The same size as handed_, because the two buffers trade places and show() fills whichever
    // one it finds there.
    std::vector<uint8_t> picture(picturePixels + dacBytes);
    std::vector<uint32_t> argb(picturePixels);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || haveHanded_ || redrawWanted_; });
        if (quit_) {
            break;
        }
        // Copied under the lock, as show() may hand over another picture while this one is being
        // drawn.
        const bool fresh = haveHanded_;
        const uint64_t sequence = handedSequence_;
        if (fresh) {
            empty_ = handedEmpty_;
            if (!empty_) {
                picture.swap(handed_);
            }
            haveHanded_ = false;
        }
        redrawWanted_ = false;
        // Drawing may wait for vsync, so the lock is released and show() is not held up. A request
        // made meanwhile sets its flag, which the next wait checks before sleeping.
        lock.unlock();
        if (fresh && !empty_) {
            uint32_t palette[256];
            const uint8_t* dac = picture.data() + picturePixels;
            for (int i = 0; i < 256; ++i) {
                const auto c = [&](int k) { return uint32_t{dacTo8Bit(dac[i * 3 + k])}; };
                // Opaque ARGB: DAC components 63, 0, 32 become 255, 0, 130, packed as 0xFFFF0082.
                palette[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
            }
            for (size_t i = 0; i < picturePixels; ++i) {
                argb[i] = palette[picture[i]];
            }
            SDL_UpdateTexture(texture_, nullptr, argb.data(), pictureWidth * 4);
        }
        draw();
        lock.lock();
        if (fresh && !empty_) {
            // Added after draw() returns; pictures replaced before being taken, and empty windows,
            // leave no entry.
            drawn_.push_back(sequence);
            ++drawnCount_;
        }
    }
    lock.unlock();
    tearDown();
}

void Presenter::draw() {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const SDL_Rect area = pictureArea(outputWidth, outputHeight, fit_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clearing to black gives the bars around the area, and the whole window when there is no
    // picture.
    SDL_RenderClear(renderer_);
    if (!empty_ && area.w > 0 && area.h > 0) {
        // Whole multiples first, so that the linear step only ever shrinks.
        const int width = pictureWidth * ((area.w + pictureWidth - 1) / pictureWidth);
        // Rounds up to the next multiple: an area of 1000x750 gives 320 * 4 = 1280 by 200 * 4 =
        // 800.
        const int height = pictureHeight * ((area.h + pictureHeight - 1) / pictureHeight);
        // The texture is remade when the rounded size changes; widening the area from 1000 to 1100
        // still gives 1280.
        if (targets_ && (width != magnifiedWidth_ || height != magnifiedHeight_)) {
            if (magnified_ != nullptr) {
                SDL_DestroyTexture(magnified_);
            }
            magnified_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, width, height);
            magnifiedWidth_ = width;
            magnifiedHeight_ = height;
            if (magnified_ != nullptr) {
                SDL_SetTextureScaleMode(magnified_, SDL_ScaleModeLinear);
            }
        }
        if (magnified_ != nullptr && SDL_SetRenderTarget(renderer_, magnified_) == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            // The target must be the window again before the second copy and the present.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, magnified_, nullptr, &area);
        } else {
            SDL_RenderCopy(renderer_, texture_, nullptr, &area);
        }
    }
    SDL_RenderPresent(renderer_);
}

}  // namespace platform::host
