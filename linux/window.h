// The window backend: the picture at 4:3, the host's keys as set-1 scan codes, the sound.
#pragma once

#include <memory>

#include "pc/machine.h"

namespace platform::host {

class Window : public Frontend {
  public:
    // nullptr when there is no display.
    static std::unique_ptr<Window> open(bool fullscreen, int scale);
    ~Window() override;

    // Shows the machine's pictures, feeds it the keys, plays its sound.
    void attach(Machine& machine);

    void retrace(const Picture& picture) override;
    void idle(uint64_t deadlineNs) override;

  private:
    struct State;
    explicit Window(std::unique_ptr<State> state);
    // Handles the host's events, waiting up to timeoutMs for the first; true if there was one.
    bool pumpEvents(uint32_t timeoutMs);
    void render();

    std::unique_ptr<State> state_;
};

}  // namespace platform::host
