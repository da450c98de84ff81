// SDL2: the window, the keyboard and the audio device.
#include "linux/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "linux/display_errors.h"
#include "linux/sdl_keys.h"

// LeakSanitizer builds: the display and audio libraries that SDL loads keep allocations of their
// own until the process ends; they are not this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n";
}

namespace platform::host {

namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;
// Mode 13h fills a 4:3 screen: 320 x 240 square pixels.
constexpr int displayWidth = 320;
constexpr int displayHeight = 240;

// The sound of the card, converted and queued to the host's audio device from the main thread.
class AudioDevice : public AudioSink {
  public:
    ~AudioDevice() override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
    }
    void format(const AudioFormat& format) override {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (failed_) {
            return;
        }
        quietAlsaMessages();
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            silent(SDL_GetError());
            return;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = static_cast<int>(format.sampleRate);
        wanted.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
        wanted.channels = format.channels;
        wanted.samples = 1024;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device_ == 0) {
            silent(SDL_GetError());
            return;
        }
        bytesPerSecond_ = format.sampleRate * format.frameBytes();
        SDL_PauseAudioDevice(device_, 0);
    }
    void samples(const uint8_t* data, size_t bytes, uint64_t) override {
        if (device_ == 0) {
            return;
        }
        // Keep the latency below half a second if the device falls behind.
        if (SDL_GetQueuedAudioSize(device_) > bytesPerSecond_ / 2) {
            SDL_ClearQueuedAudio(device_);
        }
        SDL_QueueAudio(device_, data, static_cast<Uint32>(bytes));
    }

  private:
    void silent(const char* why) {
        failed_ = true;
        std::fprintf(stderr, "intro: no audio device (%s): the show runs silent\n", why);
    }
    SDL_AudioDeviceID device_ = 0;
    uint32_t bytesPerSecond_ = 0;
    bool failed_ = false;
};

}  // namespace

struct Window::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Machine* machine = nullptr;
    AudioDevice audio;
    bool havePicture = false;
    uint32_t rgb[pictureWidth * pictureHeight] = {};
};

std::unique_ptr<Window> Window::open(bool fullscreen, int scale) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // No X11 or Wayland display named and no driver asked for: nothing to open a window on
    // (and probing would only add the display libraries' own complaints to the one line).
    const auto named = [](const char* variable) {
        const char* value = SDL_getenv(variable);
        return value != nullptr && value[0] != 0;
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY") && !named("SDL_VIDEODRIVER")) {
        return nullptr;
    }
    installDisplayErrorHandlers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing; only take one if asked.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || SDL_strcmp(asked, driver) != 0)) {
        SDL_Quit();
        return nullptr;
    }
    auto state = std::make_unique<State>();
    if (scale == 0) {
        // The largest whole multiple of 320x240 that fits comfortably on the screen.
        SDL_DisplayMode mode{};
        scale = 3;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            scale = std::max(
                1, std::min((mode.w * 9 / 10) / displayWidth, (mode.h * 9 / 10) / displayHeight));
        }
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state->window = SDL_CreateWindow("lumenstorm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     displayWidth * scale, displayHeight * scale, flags);
    if (state->window == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    state->renderer = SDL_CreateRenderer(state->window, -1, 0);
    if (state->renderer == nullptr) {
        state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (state->renderer == nullptr) {
        SDL_DestroyWindow(state->window);
        SDL_Quit();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    state->texture = SDL_CreateTexture(state->renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    return std::unique_ptr<Window>(new Window(std::move(state)));
}

Window::Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

Window::~Window() {
    if (state_->texture != nullptr) {
        SDL_DestroyTexture(state_->texture);
    }
    SDL_DestroyRenderer(state_->renderer);
    SDL_DestroyWindow(state_->window);
    SDL_Quit();
}

void Window::attach(Machine& machine) {
    state_->machine = &machine;
    machine.addFrontend(*this);
    machine.audio().addSink(state_->audio);
}

void Window::render() {
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(state_->renderer, &outputWidth, &outputHeight);
    // 4:3, a whole multiple of 320x240 where one fits, otherwise as large as fits.
    int width = outputWidth;
    int height = outputWidth * 3 / 4;
    if (height > outputHeight) {
        height = outputHeight;
        width = outputHeight * 4 / 3;
    }
    const int whole = std::min(outputWidth / displayWidth, outputHeight / displayHeight);
    if (whole >= 1) {
        width = displayWidth * whole;
        height = displayHeight * whole;
    }
    const SDL_Rect target{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
    SDL_SetRenderDrawColor(state_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(state_->renderer);
    if (state_->havePicture) {
        SDL_RenderCopy(state_->renderer, state_->texture, nullptr, &target);
    }
    SDL_RenderPresent(state_->renderer);
}

void Window::retrace(const Picture& picture) {
    if (picture.pixels == nullptr) {
        if (state_->havePicture) {
            state_->havePicture = false;  // text mode: the console shows it
            render();
        }
    } else {
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) {
            const auto c = [&](int k) {
                return static_cast<uint32_t>((picture.dac[i * 3 + k] & 63) * 255 + 31) / 63;
            };
            palette[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
        }
        for (int i = 0; i < pictureWidth * pictureHeight; ++i) {
            state_->rgb[i] = palette[picture.pixels[i]];
        }
        SDL_UpdateTexture(state_->texture, nullptr, state_->rgb, pictureWidth * 4);
        state_->havePicture = true;
        render();
    }
    pumpEvents(0);
}

void Window::idle(uint64_t deadlineNs) {
    Machine& machine = *state_->machine;
    for (;;) {
        const uint64_t now = machine.realTimeNs();
        if (now >= deadlineNs) {
            return;
        }
        const uint64_t remaining = deadlineNs - now;
        if (remaining < 2'000'000) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(remaining));
            return;
        }
        // Host input ends the sleep early: the machine has a key event to deliver.
        if (pumpEvents(static_cast<uint32_t>(remaining / 1'000'000 - 1))) {
            return;
        }
    }
}

bool Window::pumpEvents(uint32_t timeoutMs) {
    SDL_Event event;
    bool first = true;
    bool any = false;
    while (first ? (timeoutMs == 0 ? SDL_PollEvent(&event) != 0
                                   : SDL_WaitEventTimeout(&event, static_cast<int>(timeoutMs)) != 0)
                 : SDL_PollEvent(&event) != 0) {
        first = false;
        any = true;
        Machine& machine = *state_->machine;
        switch (event.type) {
            case SDL_QUIT:
                // The show's own keyboard handler ends it as Esc does; before, it ends at once.
                if (machine.keyboardHandlerInstalled()) {
                    machine.hostKey(0x01, false, false);
                    machine.hostKey(0x01, false, true);
                } else {
                    machine.stop(0);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keysym& key = event.key.keysym;
                if (event.type == SDL_KEYDOWN && key.sym == SDLK_RETURN && (key.mod & KMOD_ALT)) {
                    const bool full =
                        (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(state_->window,
                                            full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    break;
                }
                if (event.key.repeat != 0 && event.type == SDL_KEYUP) {
                    break;
                }
                if (const auto code = setOneCode(key.scancode)) {
                    machine.hostKey(code->scanCode, code->extended, event.type == SDL_KEYUP);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    render();
                }
                break;
            default:
                break;
        }
    }
    return any;
}

}  // namespace platform::host
