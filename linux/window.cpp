// SDL2: the window, the keyboard and the audio device.
#include "linux/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "linux/display_errors.h"
#include "linux/recorder.h"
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
constexpr size_t pictureBytes = size_t{pictureWidth} * pictureHeight;
// Mode 13h fills a 4:3 screen: 320 x 240 square pixels.
constexpr int displayWidth = 320;
constexpr int displayHeight = 240;

constexpr uint64_t msNs = 1'000'000;
// A vsync present is started this long before the refresh it aims at.
constexpr uint64_t presentAheadNs = 3 * msNs;
// Waits shorter than this sleep without looking at the host's events.
constexpr uint64_t shortWaitNs = 3 * msNs;
// The host's events are looked at least this often while the machine waits.
constexpr uint64_t pumpIntervalNs = 4 * msNs;
// A device whose queue does not shrink for this long does not play: pacing stops holding.
constexpr uint64_t stalledDeviceNs = 250 * msNs;

uint64_t steadyNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The card's sound, queued to the host's audio device from the main thread. A stream starts
// with the present: it is aligned so that a frame sounds audioLatencyNs after its machine time
// (what is older than that at the start, the silence before the first sound, is left out), and
// again after the device ran dry. From then on every frame is queued; the machine is paced so
// that the queue stays short.
class AudioDevice : public AudioSink {
  public:
    ~AudioDevice() override { close(); }
    void setMachine(Machine* machine) { machine_ = machine; }

    void format(const AudioFormat& format) override {
        close();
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
        // About 10 ms per device period, never less, so the queue can stay short.
        wanted.samples = static_cast<Uint16>((format.sampleRate + 99) / 100);
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device_ == 0) {
            silent(SDL_GetError());
            return;
        }
        format_ = format;
        silence_ = format.bits == 16 ? 0x00 : 0x80;
        aligned_ = false;
        SDL_PauseAudioDevice(device_, 0);
    }

    void samples(const uint8_t* data, size_t bytes, uint64_t timeNs) override {
        if (device_ == 0 || machine_ == nullptr) {
            return;
        }
        const uint32_t frameBytes = format_.frameBytes();
        if (!aligned_ || SDL_GetQueuedAudioSize(device_) == 0) {
            // Start (or restart after running dry): frame i should sound at its time plus the
            // latency, counted from now.
            const uint64_t now = machine_->now();
            const uint64_t frames = bytes / frameBytes;
            uint64_t skip = 0;
            while (skip < frames && frameTimeNs(timeNs, skip) + Window::audioLatencyNs < now) {
                ++skip;
            }
            if (skip == frames) {
                return;
            }
            const uint64_t lead = frameTimeNs(timeNs, skip) + Window::audioLatencyNs - now;
            queueSilence(lead * format_.sampleRate / 1'000'000'000);
            data += skip * frameBytes;
            bytes -= skip * frameBytes;
            aligned_ = true;
            stalled_ = false;
        }
        SDL_QueueAudio(device_, data, static_cast<Uint32>(bytes));
    }

    // What the device still has to play before the next frame queued, or 0 without a stream.
    uint64_t queuedNs() const {
        if (device_ == 0 || !aligned_ || stalled_) {
            return 0;
        }
        return uint64_t{SDL_GetQueuedAudioSize(device_)} * 1'000'000'000 /
               (uint64_t{format_.sampleRate} * format_.frameBytes());
    }
    uint32_t queuedBytes() const { return device_ != 0 ? SDL_GetQueuedAudioSize(device_) : 0; }
    // The device has not played for a long time: it is not worth waiting for.
    void markStalled() { stalled_ = true; }

  private:
    uint64_t frameTimeNs(uint64_t firstNs, uint64_t frame) const {
        return firstNs + frame * 1'000'000'000 / format_.sampleRate;
    }
    void queueSilence(uint64_t frames) {
        std::vector<uint8_t> silence(frames * format_.frameBytes(), silence_);
        if (!silence.empty()) {
            SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size()));
        }
    }
    void close() {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
    }
    void silent(const char* why) {
        failed_ = true;
        std::fprintf(stderr, "intro: no audio device (%s): the show runs silent\n", why);
    }

    Machine* machine_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    AudioFormat format_{};
    uint8_t silence_ = 0;
    bool aligned_ = false;
    bool stalled_ = false;
    bool failed_ = false;
};

// The area of the window the picture fills.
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

}  // namespace

struct Window::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;    // the picture, 320x200
    SDL_Texture* magnified = nullptr;  // the picture scaled up by whole numbers
    int magnifiedWidth = 0;
    int magnifiedHeight = 0;
    bool targets = false;  // the renderer can draw into textures
    PictureFit fit = PictureFit::aspect;
    int scale = 1;
    Machine* machine = nullptr;
    Recorder* shown = nullptr;
    AudioDevice audio;

    // The latest picture the VGA scanned out, and whether it is yet to be presented.
    std::array<uint8_t, pictureBytes> pixels{};
    std::array<uint8_t, 768> dac{};
    Picture latest{};
    bool textMode = true;
    bool pending = false;
    bool havePicture = false;  // the texture holds a picture
    uint64_t presented = 0;

    bool vsync = false;
    uint64_t refreshNs = 0;
    uint64_t lastPresentNs = 0;
    uint64_t lastPumpNs = 0;

    // The clock: the steady clock less what the audio pacing held.
    uint64_t heldNs = 0;
    uint32_t holdQueueBytes = 0;
    uint64_t holdSinceNs = 0;

    // A held-back Alt (scancode), and whether a shortcut used it.
    SDL_Scancode pendingAlt = SDL_SCANCODE_UNKNOWN;
    bool altForwarded = false;
    bool altUsed = false;
    bool enterSwallowed = false;  // the Enter of Alt+Enter, until its release
};

std::unique_ptr<Window> Window::open(const WindowOptions& options) {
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
    state->fit = options.fit;
    // The largest whole multiple of 320x240 that fits comfortably on the screen; a scale asked
    // for is limited to it.
    SDL_DisplayMode mode{};
    int largest = 3;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        largest = std::max(
            1, std::min((mode.w * 9 / 10) / displayWidth, (mode.h * 9 / 10) / displayHeight));
    }
    const int scale = options.scale == 0 ? largest : std::min(options.scale, largest);
    state->scale = scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    state->window = SDL_CreateWindow("lumenstorm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     displayWidth * scale, displayHeight * scale, flags);
    if (state->window == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (state->renderer == nullptr) {
        state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (state->renderer == nullptr) {
        SDL_DestroyWindow(state->window);
        SDL_Quit();
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state->renderer, &info) == 0) {
        state->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        state->targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    }
    SDL_DisplayMode windowMode{};
    const int refreshHz =
        SDL_GetWindowDisplayMode(state->window, &windowMode) == 0 ? windowMode.refresh_rate : 0;
    state->refreshNs = 1'000'000'000 / static_cast<uint64_t>(refreshHz > 0 ? refreshHz : 60);
    state->texture = SDL_CreateTexture(state->renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    if (state->texture == nullptr) {
        SDL_DestroyRenderer(state->renderer);
        SDL_DestroyWindow(state->window);
        SDL_Quit();
        return nullptr;
    }
    SDL_SetTextureScaleMode(state->texture, SDL_ScaleModeNearest);
    return std::unique_ptr<Window>(new Window(std::move(state)));
}

Window::Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

Window::~Window() {
    if (state_->magnified != nullptr) {
        SDL_DestroyTexture(state_->magnified);
    }
    SDL_DestroyTexture(state_->texture);
    SDL_DestroyRenderer(state_->renderer);
    SDL_DestroyWindow(state_->window);
    SDL_Quit();
}

void Window::attach(Machine& machine, Recorder* shown) {
    state_->machine = &machine;
    state_->shown = shown;
    state_->audio.setMachine(&machine);
    machine.addFrontend(*this);
    machine.audio().addSink(state_->audio);
}

uint64_t Window::picturesPresented() const {
    return state_->presented;
}

int Window::scale() const {
    return state_->scale;
}

void Window::retrace(const Picture& picture) {
    State& s = *state_;
    if (picture.pixels == nullptr) {
        if (!s.textMode) {
            s.textMode = true;  // text mode: the console shows it
            s.pending = true;
        }
        return;
    }
    if (!s.textMode && std::memcmp(s.pixels.data(), picture.pixels, pictureBytes) == 0 &&
        std::memcmp(s.dac.data(), picture.dac, s.dac.size()) == 0) {
        return;  // nothing new to show
    }
    std::memcpy(s.pixels.data(), picture.pixels, pictureBytes);
    std::memcpy(s.dac.data(), picture.dac, s.dac.size());
    s.latest = picture;
    s.latest.pixels = s.pixels.data();
    s.latest.dac = s.dac.data();
    s.textMode = false;
    s.pending = true;
}

bool Window::presentDue(uint64_t steady) const {
    const State& s = *state_;
    return s.pending && (!s.vsync || steady + presentAheadNs >= s.lastPresentNs + s.refreshNs);
}

void Window::present() {
    State& s = *state_;
    s.pending = false;
    if (s.textMode) {
        s.havePicture = false;
    } else {
        uint32_t palette[256];
        for (int i = 0; i < 256; ++i) {
            const auto c = [&](int k) { return uint32_t{dacTo8Bit(s.dac[i * 3 + k])}; };
            palette[i] = 0xFF000000u | c(0) << 16 | c(1) << 8 | c(2);
        }
        void* texels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(s.texture, nullptr, &texels, &pitch) == 0) {
            for (int y = 0; y < pictureHeight; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(texels) +
                                                            static_cast<ptrdiff_t>(y) * pitch);
                const uint8_t* from = s.pixels.data() + y * pictureWidth;
                for (int x = 0; x < pictureWidth; ++x) {
                    row[x] = palette[from[x]];
                }
            }
            SDL_UnlockTexture(s.texture);
        }
        s.havePicture = true;
        ++s.presented;
        if (s.shown != nullptr) {
            s.shown->retrace(s.latest);
        }
    }
    render();
}

void Window::render() {
    State& s = *state_;
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(s.renderer, &outputWidth, &outputHeight);
    const SDL_Rect area = pictureArea(outputWidth, outputHeight, s.fit);
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.havePicture && area.w > 0 && area.h > 0) {
        // Whole multiples first, so that the linear step only ever shrinks.
        const int width = pictureWidth * ((area.w + pictureWidth - 1) / pictureWidth);
        const int height = pictureHeight * ((area.h + pictureHeight - 1) / pictureHeight);
        if (s.targets && (width != s.magnifiedWidth || height != s.magnifiedHeight)) {
            if (s.magnified != nullptr) {
                SDL_DestroyTexture(s.magnified);
            }
            s.magnified = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, width, height);
            s.magnifiedWidth = width;
            s.magnifiedHeight = height;
            if (s.magnified != nullptr) {
                SDL_SetTextureScaleMode(s.magnified, SDL_ScaleModeLinear);
            }
        }
        if (s.targets && s.magnified != nullptr &&
            SDL_SetRenderTarget(s.renderer, s.magnified) == 0) {
            SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
            SDL_SetRenderTarget(s.renderer, nullptr);
            SDL_RenderCopy(s.renderer, s.magnified, nullptr, &area);
        } else {
            SDL_RenderCopy(s.renderer, s.texture, nullptr, &area);
        }
    }
    SDL_RenderPresent(s.renderer);
    s.lastPresentNs = steadyNs();
}

void Window::screenshot() {
    const State& s = *state_;
    if (!s.havePicture || s.textMode) {
        return;
    }
    char name[48];
    std::snprintf(name, sizeof name, "lumenstorm-%06llu.png",
                  static_cast<unsigned long long>(s.latest.frameNumber));
    try {
        writePicturePng(name, s.pixels.data(), s.dac.data());
        std::fprintf(stderr, "intro: screenshot %s\n", name);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "intro: %s\n", error.what());
    }
}

uint64_t Window::nowNs() {
    return steadyNs() - state_->heldNs;
}

void Window::waitUntil(uint64_t deadlineNs) {
    State& s = *state_;
    for (;;) {
        uint64_t steady = steadyNs();
        if (steady >= s.lastPumpNs + pumpIntervalNs) {
            s.lastPumpNs = steady;
            if (pumpEvents()) {
                return;  // host input: the machine has something to deliver
            }
        }
        if (presentDue(steady)) {
            present();
            steady = steadyNs();
        }
        const uint64_t now = steady - s.heldNs;
        if (now >= deadlineNs) {
            // The device plays slower than the clock goes: hold the clock until it caught up.
            const uint64_t queued = s.audio.queuedNs();
            if (queued <= audioHoldNs) {
                s.holdSinceNs = 0;
                return;
            }
            const uint32_t bytes = s.audio.queuedBytes();
            if (s.holdSinceNs == 0 || bytes < s.holdQueueBytes) {
                s.holdSinceNs = steady;
                s.holdQueueBytes = bytes;
            } else if (steady - s.holdSinceNs > stalledDeviceNs) {
                s.audio.markStalled();
                continue;
            }
            const uint64_t hold = std::min<uint64_t>(queued - audioLatencyNs, 2 * msNs);
            std::this_thread::sleep_for(std::chrono::nanoseconds(hold));
            s.heldNs += steadyNs() - steady;
            continue;
        }
        uint64_t wake = deadlineNs + s.heldNs;  // steady time
        if (s.pending && s.vsync) {
            wake = std::min(wake, s.lastPresentNs + s.refreshNs - presentAheadNs);
        }
        if (wake <= steady) {
            continue;
        }
        const uint64_t remaining = wake - steady;
        if (remaining < shortWaitNs) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(remaining));
            continue;
        }
        // Host input ends the sleep early.
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(remaining / msNs - 1)) != 0) {
            s.lastPumpNs = steadyNs();
            const bool input = handle(event);
            if (pumpEvents() || input) {
                return;
            }
        }
    }
}

bool Window::pumpEvents() {
    SDL_Event event;
    bool input = false;
    while (SDL_PollEvent(&event) != 0) {
        input = handle(event) || input;
    }
    return input;
}

bool Window::handle(const SDL_Event& event) {
    State& s = *state_;
    Machine& machine = *s.machine;
    const auto forward = [&](SDL_Scancode scancode, bool release) {
        if (const auto code = setOneCode(scancode)) {
            machine.hostKey(code->scanCode, code->extended, release);
        }
    };
    switch (event.type) {
        case SDL_QUIT:
            // The show's own keyboard handler ends it as Esc does; before, it ends at once.
            if (machine.keyboardHandlerInstalled()) {
                machine.hostKey(0x01, false, false);
                machine.hostKey(0x01, false, true);
            } else {
                machine.stop(0);
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keysym& key = event.key.keysym;
            const bool down = event.type == SDL_KEYDOWN;
            const bool alt = key.scancode == SDL_SCANCODE_LALT || key.scancode == SDL_SCANCODE_RALT;
            if (alt) {
                if (down && event.key.repeat == 0) {
                    // Held back: it may start a shortcut.
                    s.pendingAlt = key.scancode;
                    s.altForwarded = false;
                    s.altUsed = false;
                } else if (!down && key.scancode == s.pendingAlt) {
                    // Alone, it was a key press of its own; with a shortcut, it was the host's.
                    if (!s.altUsed && !s.altForwarded) {
                        forward(key.scancode, false);
                    }
                    if (!s.altUsed || s.altForwarded) {
                        forward(key.scancode, true);
                    }
                    s.pendingAlt = SDL_SCANCODE_UNKNOWN;
                } else if (!down) {
                    forward(key.scancode, true);
                }
                return true;
            }
            if (down && key.scancode == SDL_SCANCODE_RETURN && (key.mod & KMOD_ALT)) {
                if (event.key.repeat == 0) {
                    const bool full =
                        (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(s.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                }
                s.altUsed = true;
                s.enterSwallowed = true;
                return true;
            }
            if (key.scancode == SDL_SCANCODE_RETURN && !down && s.enterSwallowed) {
                s.enterSwallowed = false;
                return true;
            }
            if (key.scancode == SDL_SCANCODE_F12) {
                if (down && event.key.repeat == 0) {
                    screenshot();
                }
                return true;
            }
            if (down && s.pendingAlt != SDL_SCANCODE_UNKNOWN && !s.altForwarded && !s.altUsed) {
                // Alt and another key: the show gets both.
                forward(s.pendingAlt, false);
                s.altForwarded = true;
            }
            if (event.key.repeat != 0 && !down) {
                return true;
            }
            forward(key.scancode, !down);
            return true;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                render();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST &&
                       s.pendingAlt != SDL_SCANCODE_UNKNOWN && !s.altForwarded) {
                // Alt+Tab and the like: the window manager's shortcut, not the show's key.
                s.pendingAlt = SDL_SCANCODE_UNKNOWN;
            }
            return false;
        default:
            return false;
    }
}

}  // namespace platform::host
