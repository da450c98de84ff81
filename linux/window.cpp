// SDL2: the window and the keyboard; the pacing of the machine by the audio device.
#include "linux/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>
#include <vector>

#include "linux/audio_device.h"
#include "linux/display_errors.h"
#include "linux/presenter.h"
#include "linux/recorder.h"
#include "linux/sdl_keys.h"
#include "pmi/emulated_interface.h"

// LeakSanitizer builds: the display and audio libraries that SDL loads keep allocations of their
// own until the process ends; they are not this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n";
}

namespace platform::host {

namespace {

constexpr uint64_t msNs = 1'000'000;
// Pictures handed to the drawing thread and kept until it says which it drew (--record).
constexpr size_t recentPictures = 4;
// A device whose queue does not shrink for this long does not play: pacing stops holding.
constexpr uint64_t stalledDeviceNs = 250 * msNs;

uint64_t steadyNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Sleeps until the steady clock (CLOCK_MONOTONIC) reads timeNs.
void sleepUntil(uint64_t timeNs) {
    const timespec until{static_cast<time_t>(timeNs / 1'000'000'000),
                         static_cast<long>(timeNs % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace

struct Window::State {
    SDL_Window* window = nullptr;
    std::unique_ptr<Presenter> presenter;
    int scale = 1;
    Machine* machine = nullptr;
    Recorder* shown = nullptr;
    AudioDevice audio;

    // The latest picture the VGA scanned out, and whether it is yet to be handed over.
    std::array<uint8_t, picturePixels> pixels{};
    std::array<uint8_t, 768> dac{};
    Picture latest{};
    bool textMode = true;
    bool pending = false;
    uint64_t sequence = 0;
    // With --record: the pictures handed over lately, until the drawing thread drew them.
    struct Handed {
        uint64_t sequence;
        std::vector<uint8_t> pixels;
        std::array<uint8_t, 768> dac;
        Picture picture;
    };
    std::vector<Handed> recent;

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
    state->presenter = Presenter::start(state->window, options.fit);
    if (!state->presenter) {
        SDL_DestroyWindow(state->window);
        SDL_Quit();
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(std::move(state)));
}

Window::Window(std::unique_ptr<State> state) : state_(std::move(state)) {}

Window::~Window() {
    state_->presenter.reset();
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
    return state_->presenter->picturesDrawn();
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
    if (!s.textMode && std::memcmp(s.pixels.data(), picture.pixels, picturePixels) == 0 &&
        std::memcmp(s.dac.data(), picture.dac, s.dac.size()) == 0) {
        return;  // nothing new to show
    }
    std::memcpy(s.pixels.data(), picture.pixels, picturePixels);
    std::memcpy(s.dac.data(), picture.dac, s.dac.size());
    s.latest = picture;
    s.latest.pixels = s.pixels.data();
    s.latest.dac = s.dac.data();
    s.textMode = false;
    s.pending = true;
}

void Window::handOver() {
    State& s = *state_;
    s.pending = false;
    ++s.sequence;
    if (s.textMode) {
        s.presenter->show(nullptr, nullptr, s.sequence);
        return;
    }
    s.presenter->show(s.pixels.data(), s.dac.data(), s.sequence);
    if (s.shown != nullptr) {
        if (s.recent.size() == recentPictures) {
            s.recent.erase(s.recent.begin());
        }
        State::Handed handed{s.sequence, std::vector<uint8_t>(s.pixels.begin(), s.pixels.end()),
                             s.dac, s.latest};
        s.recent.push_back(std::move(handed));
    }
}

void Window::recordDrawn() {
    State& s = *state_;
    if (s.shown == nullptr) {
        return;
    }
    for (const uint64_t sequence : s.presenter->takeDrawn()) {
        const auto found =
            std::find_if(s.recent.begin(), s.recent.end(),
                         [&](const State::Handed& h) { return h.sequence == sequence; });
        if (found == s.recent.end()) {
            continue;
        }
        Picture picture = found->picture;
        picture.pixels = found->pixels.data();
        picture.dac = found->dac.data();
        s.shown->retrace(picture);
        s.recent.erase(s.recent.begin(), found + 1);
    }
}

void Window::screenshot() {
    const State& s = *state_;
    if (s.textMode) {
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
        if (s.pending) {
            handOver();
        }
        recordDrawn();
        const uint64_t steady = steadyNs();
        if (steady - s.heldNs < deadlineNs) {
            // One sleep to the deadline (the next retrace, as a rule), then the host's events:
            // a key waits at most a frame. The machine's events before the deadline run late,
            // so the sound comes in bursts; if the device's queue would run low before, the
            // machine goes on when it does.
            uint64_t wake = deadlineNs + s.heldNs;
            const uint64_t queued = s.audio.queuedNs();
            const bool early = queued > audioLowNs && steady + queued - audioLowNs < wake;
            if (early) {
                wake = steady + queued - audioLowNs;
            }
            sleepUntil(wake);
            if (pumpEvents() || early) {
                return;  // host input, or sound wanted: the machine has something to do
            }
            continue;
        }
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
        if (pumpEvents()) {
            return;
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
            if (pmi::keyboardHandlerInstalled(machine)) {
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
                s.presenter->redraw();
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
