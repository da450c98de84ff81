// The emulated PC behind the show-facing calls of platform/ and pmi/.
//
// One thread, discrete events. The machine keeps a clock in nanoseconds; devices schedule
// events on it (the timer's next interrupt, the next vertical retrace, a scripted key), and
// hardware interrupts fall due in time order. Interrupts are delivered only between platform
// calls: at every port access, at enableInterrupts and while the show waits. A wait is a read
// of a device's port that returns the same value as the read just before it with nothing having
// happened in between (the retrace poll, the keyboard poll, a card's status poll): the machine
// then moves on to its next event, at once with the virtual clock, by sleeping with the real one.
// (A device answers polled(port) = false for ports that programs read only as a pause; and a
// million platform calls without any event count as a wait too, so no loop stops the clock.)
//
// Two clocks:
//   ClockMode::virtualTime: time moves only in waits. A run is fully deterministic and runs as
//     fast as the host can (headless runs and tests).
//   ClockMode::realTime: the same, except that a wait first lets the host's clock (HostClock,
//     injected; the steady clock by default) reach the next event. A wait moves to one event
//     only, so the show's next poll sees what it changed (the retrace's start) before time moves
//     on (to its end), however late the host woke. The host sleeps until the next retrace
//     starts, when it has a picture to show; the events before it (the timer's ticks, the
//     cards' blocks) wait for that wake-up and then run as they would have, one per wait, in
//     order, at their own times, so the host wakes about once a frame. The clock thus never
//     runs ahead of the host's; it lags it by less than a frame between two retraces (or by
//     what the show computes between two waits, if that is more), and when that exceeds
//     maxLagNs (a host too slow for the show) the platform calls run the events that are
//     overdue, in order, so the lag stays bounded and the show drops frames as a slow PC would.
//   With the same key times both clocks give the same sequence of events and pictures.
//
// Using it in a test:
//
//   platform::MachineSettings settings;            // virtual clock, 15 MB data space
//   settings.dataSpaceKilobytes = 2944;
//   settings.environment = {"ULTRASND=240,1,1,11,5"};
//   settings.keys = {{2'000'000'000, platform::scanCodeSpace}};   // press space at 2 s
//   platform::Machine machine(settings);           // now the machine that ports.h etc. reach
//   int exitCode = pmi::run(machine, runShow);     // returns when the show leaves
//   EXPECT_EQ(machine.console().output(), "...");  // what reached stdout
//
// Construction makes the machine current (the destructor restores the previous one); without
// any, the first platform call makes a default one. Outside run() a test can drive it directly:
// advanceTo(timeNs) processes every event up to that time and delivers the interrupts that
// fall due, and the devices are reachable (interruptController(), timer(), vga(), keyboard()).
//
// Devices see the machine through DeviceHost (pc/device_host.h): a Device is attached to a port
// range on the bus; it reads now() and schedule()s events, raises IRQ lines, reads and writes
// conventional memory (DMA) and writes samples to audio(). An unmapped port reads FFh and
// ignores writes.
//
// The machine is the PC alone: what the protected-mode interface does around the program (the
// banner, the default handlers, the farewell, the exception report) is pmi/'s, which starts
// runs (pmi/emulated_interface.h). Until it installs its handlers every vector is reflected,
// which on this PC does nothing. Event callbacks and frontends never
// call show code: handlers run only from deliverInterrupts, between platform calls, so that the
// show's ways out (end(), the Esc path) jump over platform frames that own nothing.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/vga.h"
#include "pc/audio.h"
#include "pc/console.h"
#include "pc/device_host.h"
#include "pc/interrupt_controller.h"
#include "pc/run_control.h"
#include "pc/zeroed_memory.h"
#include "pmi/services.h"

namespace platform {

class IntervalTimer;
class Vga;
class Keyboard;

enum class ClockMode { virtualTime, realTime };

// The host's side of real time: the clock that the machine's real-time clock follows, and the
// one place where the machine waits for it. A host whose clock is held (by audio pacing, say)
// slows the machine down without losing any of its events. Each host implements the wait its
// own way: the steady clock sleeps; the Linux window also handles its events and presents
// there. A browser host cannot sleep on the page's thread: its waitUntil gives the thread back
// to the page until the deadline (emscripten's ASYNCIFY saves the machine's stack and resumes
// it, so the machine runs in slices that end at its waits), or, with the machine in a worker,
// blocks there (Atomics.wait on a shared word the page may also set for input); nowNs is the
// page's clock in both. Nothing else in the machine waits.
class HostClock {
  public:
    virtual ~HostClock() = default;
    // Nanoseconds since some fixed start; never goes back.
    virtual uint64_t nowNs() = 0;
    // Return at deadlineNs (this clock's time), or earlier when the host wants the machine to
    // go on (input arrived, its sound runs short): the machine then runs what has fallen due.
    // Returning late is harmless: the machine catches up without skipping.
    virtual void waitUntil(uint64_t deadlineNs) = 0;
};

// The process's steady clock, from its construction; a wait sleeps.
class SteadyClock : public HostClock {
  public:
    SteadyClock();
    uint64_t nowNs() override;
    void waitUntil(uint64_t deadlineNs) override;

  private:
    uint64_t startNs_;
};

// The sound card that --sound asks for; the host turns it into the environment the show reads
// (pc/sound/sound_cards.h: soundEnvironment), and the machine has the cards that names.
enum class SoundCard { none, gravisUltrasound, soundBlaster };

// A key pressed at a time: its set-1 make code (extended keys with the E0h prefix flag). The
// break code follows keyReleaseDelayNs later. With afterTitle the time counts from the title
// picture's appearance (the first switch to mode 13h) instead of the machine's start.
struct ScriptedKey {
    uint64_t timeNs = 0;
    uint8_t scanCode = 0;
    bool extended = false;
    bool afterTitle = false;
};

// The key a run without a script of its own gets: space 1 s after the title picture appears.
ScriptedKey spaceAfterTitle();

struct MachineSettings {
    ClockMode clock = ClockMode::virtualTime;
    // Real time: the clock to follow (its time at construction is machine time 0); nullptr: the
    // steady clock. Not owned.
    HostClock* hostClock = nullptr;
    // How runs begin and end on the host; nullptr: PosixRunControl. Not owned.
    RunControl* runControl = nullptr;
    // Set: a run that starts part of the way in. Until it first returns true at a retrace,
    // nothing reaches the frontends and the audio sinks, and a real-time clock runs as the
    // virtual one; from then on the clock follows the host's from the time reached.
    std::function<bool()> presentFrom;
    uint32_t dataSpaceKilobytes = 15 * 1024;  // extended memory offered as the data space
    std::vector<std::string> environment;     // "NAME=value" texts of the DOS environment
    std::vector<ScriptedKey> keys;            // key presses at machine times
    // The machine leaves out the cards its environment names (as a PC set up for a card it
    // does not have).
    bool noSoundCard = false;
    uint32_t gravisDramKilobytes = 1024;  // 256..1024 in steps of 256
    FILE* consoleEcho = nullptr;  // also write the console's output here (stdout for the host)
    uint64_t timeLimitNs = 0;     // > 0: run() ends at this time with timeLimitExitCode
    // Real time: the first warmBytes of the data space are read through after each sleep, back
    // into the caches that the sleep left cold (the show's frame memory).
    uint32_t warmBytes = 0;
};

// The picture the VGA scans out at the start of a vertical retrace.
struct Picture {
    static constexpr uint32_t width = hardware::vga::mode13hWidth;
    static constexpr uint32_t height = hardware::vga::mode13hHeight;
    static constexpr size_t pixelBytes = hardware::vga::mode13hBytes;
    static constexpr size_t dacBytes = hardware::vga::dacBytes;

    const uint8_t* pixels;  // mode 13h: 320 x 200 palette indices; nullptr in text mode
    const uint8_t* dac;     // 256 x (red, green, blue), 6 bits each
    uint64_t frameNumber;   // retraces since the machine started
    uint64_t timeNs;
    uint64_t timerInterrupts;  // IRQ 0 interrupts delivered so far
};

// What the host program puts around the machine: the window, the recorder.
class Frontend {
  public:
    virtual ~Frontend() = default;
    // A vertical retrace began. Called inside the retrace event: take the picture, draw later.
    virtual void retrace(const Picture& picture) = 0;
};

class Machine final : public DeviceHost {
  public:
    static constexpr int timeLimitExitCode = 124;
    static constexpr int faultExitCode = 255;
    // Where things live in conventional memory.
    static constexpr uint16_t environmentSegment = 0x0100;  // up to 32 KB
    static constexpr uint32_t environmentCapacity = 0x8000;
    static constexpr uint16_t pspSegment = 0x0A00;
    static constexpr uint32_t pageTablesAddress = 0x10000;  // 64 KB
    static constexpr uint32_t dmaPageAddress = 0x20000;     // 4 KB, physical = linear
    static constexpr uint64_t keyReleaseDelayNs = 100'000'000;
    // Real time: how far the clock may fall behind the host's before platform calls catch up.
    static constexpr uint64_t maxLagNs = 30'000'000;
    // Real time: platform calls between two looks at the host's clock outside waits.
    static constexpr uint32_t hostClockInterval = 256;

    explicit Machine(MachineSettings settings = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the show-facing calls reach.
    static Machine& current() { return current_ != nullptr ? *current_ : fallback(); }
    // The current machine, or nullptr before the first (the busiest calls test it themselves).
    static Machine* currentIfAny() { return current_; }

    // A processor fault in the program (vector, faulting EIP): ends the run with end().
    using FaultHandler = void (*)(uint8_t vector, uint32_t eip);

    // Runs the 32-bit program until it returns (exit code 0) or ends the run: end()'s code,
    // timeLimitExitCode, or the code of stop(). The interface's run (pmi::run) calls it.
    int run(const std::function<void()>& program);
    // Ends the run at the next platform call with this exit code (from a frontend or a signal).
    void stop(int exitCode);
    // Ends the run now: back into run(), which returns exitCode. Outside a run (a show function
    // called directly) the process ends with it, as on DOS.
    [[noreturn]] void end(int exitCode);
    // What a fault inside a run comes to (the interface's exception report); without one it
    // ends the run with faultExitCode.
    void setFaultHandler(FaultHandler handler) { faultHandler_ = handler; }
    // A fault of the program found by the machine itself (a copy past low memory).
    [[noreturn]] void fault(uint8_t vector, uint32_t eip);

    const MachineSettings& settings() const { return settings_; }

    // Clock and events.
    // The host's clock since construction (what the real-time clock follows).
    uint64_t hostTimeNs() const;
    EventId schedule(uint64_t timeNs, Callback callback) override;
    void cancel(EventId id) override;
    // Processes every event due up to timeNs in order, with interrupts delivered between them.
    void advanceTo(uint64_t timeNs);
    uint64_t eventsProcessed() const { return eventsProcessed_; }

    // Port bus.
    void attach(Device& device, uint16_t firstPort, uint16_t lastPort) override;
    void detach(uint16_t firstPort, uint16_t lastPort);
    uint8_t in8(uint16_t port);
    uint16_t in16(uint16_t port);
    void out8(uint16_t port, uint8_t value) {
        if (!passQuietly()) {
            out8Slowly(port, value);
            return;
        }
        lastReadPort_ = -1;
        if (Device* device = ports_[port]) {
            device->write8(port, value);
        }
    }
    void out16(uint16_t port, uint16_t value);
    // REP OUTSB: one platform call (interrupts come before it, not between its bytes).
    void out8Block(uint16_t port, const uint8_t* values, uint32_t count) {
        sync();
        lastReadPort_ = -1;
        if (Device* device = ports_[port]) {
            device->write8Block(port, values, count);
        }
    }
    // Owns a device for the machine's lifetime.
    template <typename T, typename... Args>
    T& add(Args&&... args) {
        auto device = std::make_unique<T>(std::forward<Args>(args)...);
        T& reference = *device;
        ownedDevices_.push_back(std::move(device));
        return reference;
    }

    // Interrupts: line 0..15 of the 8259 pair; delivered as vector base + line.
    void raiseIrq(unsigned line) override;
    void withdrawIrq(unsigned line) override;
    void setInterruptFlag(bool enabled);
    bool interruptFlag() const { return interruptFlag_; }
    uint64_t interruptsDelivered(unsigned line) const { return delivered_[line & 15]; }
    void setVector(uint8_t vector, pmi::InterruptHandler handler);
    pmi::InterruptHandler getVector(uint8_t vector) const { return vectors_[vector]; }

    // Memory.
    uint8_t* conventionalMemory() override { return conventional_.get(); }
    uint8_t* dataSpace() { return dataSpace_.get(); }
    uint32_t dataSpaceSize() const { return dataSpaceSize_; }

    // DOS and the BIOS.
    Console& console() { return console_; }
    // DOS functions 02h and 09h: a platform call that writes to the console.
    void dosWrite(const char* text, size_t length);
    void setVideoMode(uint8_t mode);
    uint8_t videoMode() const { return videoMode_; }

    // Devices of the base machine.
    InterruptController& interruptController() { return *pic_; }
    IntervalTimer& timer() { return *pit_; }
    Vga& vga() { return *vga_; }
    Keyboard& keyboard() { return *keyboard_; }
    AudioOutput& audio() override { return audio_; }

    void addFrontend(Frontend& frontend) { frontends_.push_back(&frontend); }
    // Called by the VGA at every retrace.
    void presentRetrace(const uint8_t* dac, uint64_t frameNumber) override;

    // A host key event (set-1 make code; release = break code).
    void hostKey(uint8_t scanCode, bool extended, bool release);

  private:
    struct Event {
        uint64_t timeNs;
        EventId id;  // also the order among events due at the same time
        Callback callback;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const {
            return a.timeNs != b.timeNs ? a.timeNs > b.timeNs : a.id > b.id;
        }
    };

    // Runs what is due (in real time also what is overdue past maxLagNs); a pending stop ends
    // the run. Most platform calls find nothing due and nothing to deliver: that much inline.
    void sync() {
        if (!passQuietly()) {
            syncSlowly();
        }
    }
    // A call of the virtual clock with no event due, no interrupt to deliver, no stop pending
    // and the busy count short of its limit: it only counts itself.
    bool passQuietly() {
        if (now_ >= quietUntilNs_ || interruptWaiting() || stopCode_ >= 0 || callsLeft_ <= 1) {
            return false;
        }
        --callsLeft_;
        return true;
    }
    void syncSlowly();
    void out8Slowly(uint16_t port, uint8_t value);
    bool eventDue(uint64_t dueNs) const {
        return !events_.empty() && events_.front().timeNs <= dueNs;
    }
    bool interruptWaiting() const {
        return interruptFlag_ && (pic_->requests(0) | pic_->requests(1)) != 0;
    }
    // The time before which a virtual-clock call finds no event due (the queue's first, even a
    // cancelled one); 0 in real time, where every call looks at the host's clock.
    void noteQueue() {
        quietUntilNs_ = hostClock_ != nullptr ? 0
                        : events_.empty()     ? UINT64_MAX
                                              : events_.front().timeNs;
    }
    // A million platform calls without an event count as a wait: the calls left before that,
    // one more after an event (the call that saw it does not count).
    void countBusyCall() {
        if (--callsLeft_ == 0) {
            busyWait();
        }
    }
    void syncHostClock();
    void syncSlow(uint64_t dueNs);
    void busyWait();
    static Machine& fallback();
    void runDueEvents(uint64_t untilNs);
    bool popDue(uint64_t untilNs);
    void deliverInterrupts();
    // Nothing changed since the last identical read: move on to the next event.
    void wait();
    // Reads the start of the data space into the caches (settings_.warmBytes).
    void warmDataSpace();
    void noteRead(int port, uint16_t value);
    void buildConventionalMemory();
    // The keys of the script that count from the machine's start, or from the title (now).
    void scheduleScriptedKeys(bool afterTitle);

    // Platform calls without an event in between after which the show counts as waiting.
    static constexpr uint64_t busyCallLimit = 1'000'000;
    static inline Machine* current_ = nullptr;

    MachineSettings settings_;
    Machine* previous_;
    uint64_t now_ = 0;
    std::unique_ptr<SteadyClock> ownClock_;
    HostClock* hostClock_ = nullptr;  // real time only
    HostClock* heldClock_ = nullptr;  // real time while presentFrom holds the show back
    bool presenting_ = true;
    uint64_t hostStartNs_ = 0;
    uint32_t callsToHostClock_ = 0;
    EventId nextEventId_ = 1;
    std::vector<Event> events_;  // a heap, earliest first
    uint64_t eventsProcessed_ = 0;

    ZeroedArray<Device*> ports_ = zeroedArray<Device*>(0x10000);  // by port
    std::vector<std::unique_ptr<Device>> ownedDevices_;

    bool interruptFlag_ = false;
    unsigned interruptDepth_ = 0;
    uint64_t delivered_[16] = {};
    pmi::InterruptHandler vectors_[256] = {};

    // The repeated-read detector.
    int lastReadPort_ = -1;
    uint16_t lastReadValue_ = 0;
    uint64_t lastReadEvents_ = 0;
    uint64_t callsLeft_ = busyCallLimit + 1;
    uint64_t quietUntilNs_ = UINT64_MAX;

    ZeroedArray<uint8_t> conventional_;
    ZeroedArray<uint8_t> dataSpace_;
    uint32_t dataSpaceSize_ = 0;
    uint32_t warmSum_ = 0;  // what warmDataSpace read, so that its loads stay

    Console console_;
    AudioOutput audio_;
    uint8_t videoMode_ = 0x03;
    bool titleSeen_ = false;
    std::vector<Frontend*> frontends_;

    InterruptController* pic_ = nullptr;
    IntervalTimer* pit_ = nullptr;
    Vga* vga_ = nullptr;
    Keyboard* keyboard_ = nullptr;

    // The run: where end() and faults go back to.
    std::unique_ptr<RunControl> ownRunControl_;
    RunControl* runControl_ = nullptr;
    FaultHandler faultHandler_ = nullptr;
    bool running_ = false;
    volatile sig_atomic_t stopCode_ = -1;
};

}  // namespace platform
