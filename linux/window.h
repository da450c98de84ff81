// The window backend: the picture at 4:3, the host's keys as set-1 scan codes, the sound.
//
// The window is also the host clock of a real-time run (pc/machine.h: HostClock): the
// machine waits in waitUntil, and there the window handles the host's events, hands the
// latest picture to its drawing thread (linux/presenter.h) and holds the clock while
// the audio device has more queued than it needs. The retrace event only takes a copy of the
// picture the VGA scans out; nothing is drawn inside a machine event, nor on the machine's
// thread. A retrace that shows the same picture as the last adds nothing.
//
// Host shortcuts never reach the show: Alt+Enter toggles full screen, F12 writes the shown
// picture as a PNG to the working directory. An Alt press is held back until it is known not
// to start a shortcut.
#pragma once

#include <memory>
#include <string>

#include "linux/audio_device.h"
#include "linux/command_line.h"
#include "pc/machine.h"

union SDL_Event;

namespace platform {
class Recorder;
}

namespace platform::host {

struct WindowOptions {
    bool fullscreen = false;
    int scale = 0;  // window size as scale x 320x240; 0: the largest that fits the screen
    PictureFit fit = PictureFit::aspect;
};

class Window : public Frontend, public HostClock {
  public:
    // The audio queue: what a stream starts with, and where the clock holds.
    static constexpr uint64_t audioLatencyNs = AudioDevice::latencyNs;
    static constexpr uint64_t audioHoldNs = 36'000'000;
    // Below this the machine does not wait for its next retrace to queue more.
    static constexpr uint64_t audioLowNs = 12'000'000;

    // nullptr when there is no display.
    static std::unique_ptr<Window> open(const WindowOptions& options);
    ~Window() override;

    // Shows the machine's pictures, feeds it the keys, plays its sound. shown, if given,
    // records every picture the window presents.
    void attach(Machine& machine, Recorder* shown = nullptr);

    // Frontend: takes a copy of a new picture for the next presentation.
    void retrace(const Picture& picture) override;
    // HostClock: the steady clock, less the time the audio pacing held it.
    uint64_t nowNs() override;
    void waitUntil(uint64_t deadlineNs) override;

    // Handles the host's events that are waiting; true if one was for the machine.
    bool pumpEvents();
    uint64_t picturesPresented() const;
    // The window's size as a whole multiple of 320x240.
    int scale() const;

  private:
    struct State;
    explicit Window(std::unique_ptr<State> state);
    // True if the event went to the machine (a key, closing the window).
    bool handle(const ::SDL_Event& event);
    // Gives the latest picture to the drawing thread.
    void handOver();
    // Records the pictures the drawing thread drew (--record).
    void recordDrawn();
    void screenshot();

    std::unique_ptr<State> state_;
};

}  // namespace platform::host
