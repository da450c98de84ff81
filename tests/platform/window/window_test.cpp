// The window backend on SDL's offscreen driver: closing, keys, Alt+Enter, no display.
#include "linux/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hardware/keyboard.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "tests/common/pc_chips.h"

namespace {

using platform::Machine;
using platform::host::Window;

// Each test gets its own window on SDL's offscreen driver and feeds it synthetic events through
// SDL's queue, so no display or real keyboard is involved.
class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        // Both variables must be set before the window opens, because SDL picks its drivers when
        // its subsystems start.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        window_ = Window::open({false, 1});
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
    // SDL_PushEvent returns 1 only for a queued event, so one dropped by a filter (0) fails here
    // as well as an error (negative).
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // The modifiers are passed by hand because pushing an event does not update SDL's own modifier
    // state.
    static void pushKey(SDL_Scancode code, bool down, uint16_t mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        event.key.keysym.mod = mod;
        push(event);
    }
    static void pushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        push(event);
    }
    std::unique_ptr<Window> window_;
};

// The settings keep a pointer to the clock, so the window must outlive the machine: the tests hold
// the machine as a local, and the window goes only in TearDown.
platform::MachineSettings realTime(platform::HostClock& clock) {
    platform::MachineSettings settings;
    settings.clock = platform::ClockMode::realTime;
    settings.hostClock = &clock;
    settings.timeLimitNs = 5'000'000'000;
    return settings;
}

// Has no exit of its own: the run can end only from inside a port read or an interrupt.
void pollKeyboard() {
    for (;;) {
        pc_chips::keyboardData();
    }
}

TEST_F(WindowTest, ClosingBeforeTheShowsKeyboardHandlerEndsTheRunAtOnce) {
    Machine machine(realTime(*window_));
    window_->attach(machine);
    pushQuit();
    EXPECT_EQ(pmi::run(machine, pollKeyboard), 0);
    // One second of machine time is well under the five-second limit, which tells a close from a
    // timeout.
    EXPECT_LT(machine.now(), 1'000'000'000u);
}

// Global because the interrupt handler takes no arguments; the test resets it before its run.
int escapes = 0;
void countEscape() {
    if (pc_chips::keyboardData() == platform::scanCodeEscape) {
        ++escapes;
        pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
    }
    pc_chips::endOfInterrupt();
}

// The handler goes in before interrupts are enabled, and the quit is queued last, so the close
// finds the handler in place.
void installHandlerThenClose() {
    pmi::setVector(pmi::masterIrqVector + hardware::keyboard::irqLine, countEscape);
    platform::enableInterrupts();
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    pollKeyboard();
}

TEST_F(WindowTest, ClosingAfterTheShowsKeyboardHandlerGoesThroughEsc) {
    Machine machine(realTime(*window_));
    window_->attach(machine);
    escapes = 0;
    EXPECT_EQ(pmi::run(machine, installHandlerThenClose), 0);
    EXPECT_EQ(escapes, 1);
    EXPECT_NE(machine.console().output().find("and remember"), std::string::npos);
}

// The bytes the keyboard port gives, one per key byte, until it has nothing more.
std::vector<int> keyboardBytes(Machine& machine) {
    std::vector<int> bytes;
    namespace keyboard = hardware::keyboard;
    // The cap of 16 keeps a port that never empties from hanging the test; the longest sequence
    // expected is 6 bytes.
    for (int i = 0;
         i < 16 && keyboard::Status::decode(machine.in8(keyboard::statusPort)).outputFull; ++i) {
        bytes.push_back(machine.in8(keyboard::dataPort));
        // The keyboard spaces its bytes in machine time, so without this step the next status read
        // could find nothing yet.
        machine.advanceTo(machine.now() + platform::Keyboard::byteDelayNs);
    }
    return bytes;
}

TEST_F(WindowTest, HostKeysArriveAsSetOneCodesAndTheHostsShortcutsNeverReachTheShow) {
    Machine machine;
    window_->attach(machine);
    // Alt+Enter (full screen) and F12 (screenshot) are the window's; then cursor up, and the
    // release of A.
    pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
    pushKey(SDL_SCANCODE_LALT, false);
    pushKey(SDL_SCANCODE_F12, true);
    pushKey(SDL_SCANCODE_F12, false);
    pushKey(SDL_SCANCODE_UP, true);
    pushKey(SDL_SCANCODE_A, false);
    window_->pumpEvents();
    machine.advanceTo(machine.now());
    // 0xE0 0x48 is the extended cursor up, and 0x9E is A's code 0x1E with the release bit 0x80.
    // Alt's own 0x38 and 0xB8 are missing too, so its press is withheld when Enter follows.
    EXPECT_EQ(keyboardBytes(machine), (std::vector<int>{0xE0, 0x48, 0x9E}));

    // Alt alone is a key of its own; Alt with another key gives the show both.
    pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_LALT, false);
    pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_X, true, KMOD_LALT);
    pushKey(SDL_SCANCODE_X, false, KMOD_LALT);
    pushKey(SDL_SCANCODE_LALT, false);
    window_->pumpEvents();
    machine.advanceTo(machine.now());
    EXPECT_EQ(keyboardBytes(machine), (std::vector<int>{0x38, 0xB8, 0x38, 0x2D, 0xAD, 0xB8}));
}

// Does not use the fixture, whose SetUp would select the offscreen driver and let the window open.
TEST(WindowWithoutDisplay, OpensNothing) {
    const char* display = getenv("DISPLAY");
    // Copied because the pointer from getenv may not survive the unsetenv below.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(Window::open({false, 1}), nullptr);
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

}  // namespace
