// The machine: clock, events, port bus, interrupts, memory, the run and its ways out.
#include "pc/machine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "hardware/vga.h"
#include "pc/interrupt_controller.h"
#include "pc/interval_timer.h"
#include "pc/keyboard.h"
#include "pc/sound/sound_devices.h"
#include "pc/vga.h"
#include "platform/memory.h"

namespace platform {

namespace {

// A vector reflected to real mode: the software interrupts that DOS and the BIOS serve there
// are platform calls here, so nothing happens.
void reflectedInterrupt() {}

uint64_t steadyNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

SteadyClock::SteadyClock() : startNs_(steadyNs()) {}

uint64_t SteadyClock::nowNs() {
    return steadyNs() - startNs_;
}

void SteadyClock::waitUntil(uint64_t deadlineNs) {
    const uint64_t now = nowNs();
    // The times are unsigned: without this test a deadline already past would wrap to an enormous
    // sleep.
    if (deadlineNs > now) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(deadlineNs - now));
    }
}

Machine::Machine(MachineSettings settings)
    : DeviceHost(now_), settings_(std::move(settings)), previous_(current_) {
    current_ = this;
    if (settings_.clock == ClockMode::realTime) {
        hostClock_ = settings_.hostClock;
        if (hostClock_ == nullptr) {
            ownClock_ = std::make_unique<SteadyClock>();
            hostClock_ = ownClock_.get();
        }
        hostStartNs_ = hostClock_->nowNs();
    }
    noteQueue();
    runControl_ = settings_.runControl;
    if (runControl_ == nullptr) {
        ownRunControl_ = std::make_unique<PosixRunControl>();
        runControl_ = ownRunControl_.get();
    }
    if (settings_.presentFrom) {
        // Until presentRetrace lets the show through, the machine runs without a host clock, that
        // is, as in virtual time. The quiet limit depends on hostClock_, so it is computed again
        // after the change.
        presenting_ = false;
        heldClock_ = hostClock_;
        hostClock_ = nullptr;
        noteQueue();
        audio_.setMuted(true);
    }
    console_.setEcho(settings_.consoleEcho);

    conventional_ = zeroedArray<uint8_t>(conventionalMemorySize);
    // The data space as the raw host offers extended memory: whole 4 KB pages.
    dataSpaceSize_ = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{settings_.dataSpaceKilobytes} * 1024, 0xFFFFF000u) & ~0xFFFu);
    // At least one byte is requested, because calloc may answer a size of zero with null, which
    // the check below would take for a failure.
    dataSpace_.reset(static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(dataSpaceSize_, 1), 1)));
    if (!dataSpace_) {
        throw std::runtime_error("cannot reserve " + std::to_string(settings_.dataSpaceKilobytes) +
                                 " KB for the data space");
    }
    buildConventionalMemory();

    for (unsigned v = 0; v < 256; ++v) {
        vectors_[v] = reflectedInterrupt;
    }

    // raiseIrq and interruptWaiting go through pic_, so the controller exists before the devices
    // that use the lines.
    pic_ = &add<InterruptController>();
    attach(*pic_, hardware::pic::masterCommandPort, hardware::pic::masterDataPort);
    attach(*pic_, hardware::pic::slaveCommandPort, hardware::pic::slaveDataPort);
    pit_ = &add<IntervalTimer>(*this);
    attach(*pit_, hardware::pit::channel0Port, hardware::pit::controlPort);
    keyboard_ = &add<Keyboard>(*this);
    attach(*keyboard_, hardware::keyboard::dataPort, hardware::keyboard::dataPort);
    attach(*keyboard_, hardware::keyboard::statusPort, hardware::keyboard::statusPort);
    vga_ = &add<Vga>(*this);
    attach(*vga_, hardware::vga::dacPixelMaskPort, hardware::vga::dacDataPort);
    attach(*vga_, hardware::vga::inputStatusPort, hardware::vga::inputStatusPort);
    installSoundDevices(*this);
    scheduleScriptedKeys(false);
}

Machine::~Machine() {
    if (current_ == this) {
        current_ = previous_;
    }
}

Machine& Machine::fallback() {
    // Show code called without a machine of the caller's: a default one, for good.
    static Machine* fallback = new Machine();
    current_ = fallback;
    return *current_;
}

void Machine::buildConventionalMemory() {
    uint8_t* memory = conventional_.get();
    // The environment: "NAME=value" texts, an empty one, then the count 1 and the program.
    uint32_t at = uint32_t{environmentSegment} * 16;
    const uint32_t end = at + environmentCapacity;
    const char programName[] = "C:\\INTRO.EXE";
    // Room held back for what follows the variables: the empty text's terminator, the two-byte
    // count and the 13 bytes of the program name, 16 in all.
    const uint32_t tail = 1 + 2 + sizeof programName;
    for (const std::string& text : settings_.environment) {
        // A text that does not fit is left out alone; a shorter one later in the list may still go
        // in.
        if (text.empty() || text.find('=') == std::string::npos ||
            at + text.size() + 1 + tail > end) {
            continue;  // not a variable, or no room left in the DOS block
        }
        std::memcpy(memory + at, text.c_str(), text.size() + 1);
        at += static_cast<uint32_t>(text.size()) + 1;
    }
    memory[at++] = 0;
    memory[at++] = 1;
    memory[at++] = 0;
    std::memcpy(memory + at, programName, sizeof programName);

    // The program segment prefix.
    uint8_t* psp = memory + uint32_t{pspSegment} * 16;
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    psp[2] = 0x00;  // first segment after the program's memory
    psp[3] = 0xA0;
    // The word at 2Ch is the environment's segment, low byte first: 0100h is stored as 00h, 01h.
    psp[0x2C] = static_cast<uint8_t>(environmentSegment);
    psp[0x2D] = static_cast<uint8_t>(environmentSegment >> 8);
    psp[0x80] = 0;  // empty command tail
    psp[0x81] = 0x0D;
}

ScriptedKey spaceAfterTitle() {
    return ScriptedKey{1'000'000'000, scanCodeSpace, false, true};
}

void Machine::scheduleScriptedKeys(bool afterTitle) {
    const uint64_t start = afterTitle ? now_ : 0;
    for (const ScriptedKey& key : settings_.keys) {
        if (key.afterTitle != afterTitle) {
            continue;
        }
        // With the title at 3 s and a key time of 1 s, the key goes down at 4 s and up at 4.1 s.
        const uint64_t at = start + key.timeNs;
        schedule(at, [this, key] { keyboard_->key(key.scanCode, key.extended, false); });
        schedule(at + keyReleaseDelayNs,
                 [this, key] { keyboard_->key(key.scanCode, key.extended, true); });
    }
}

// Clock and events.

uint64_t Machine::hostTimeNs() const {
    return hostClock_ != nullptr ? hostClock_->nowNs() - hostStartNs_ : now_;
}

Machine::EventId Machine::schedule(uint64_t timeNs, Callback callback) {
    // Ids grow with each call and Later compares them when times are equal, so events due together
    // run in the order they were scheduled.
    const EventId id = nextEventId_++;
    events_.push_back(Event{timeNs, id, std::move(callback)});
    std::push_heap(events_.begin(), events_.end(), Later{});
    // The new event may now be the earliest; with the old limit, passQuietly would let calls slip
    // past its time.
    noteQueue();
    return id;
}

void Machine::cancel(EventId id) {
    // The queue holds a handful of events: mark the one, if it is still waiting.
    for (Event& event : events_) {
        if (event.id == id) {
            // The heap is ordered by time and id alone, so clearing the callback leaves it valid;
            // popDue and wait drop the empty entry when it reaches the front. An id that is no
            // longer queued changes nothing.
            event.callback = nullptr;
            return;
        }
    }
}

// Runs at most one live event and tells whether it did, so that runDueEvents can deliver
// interrupts after each. Cancelled entries are dropped without moving the clock or counting as
// processed.
bool Machine::popDue(uint64_t untilNs) {
    while (!events_.empty() && events_.front().timeNs <= untilNs) {
        std::pop_heap(events_.begin(), events_.end(), Later{});
        // The event leaves the queue before its callback runs, because the callback may schedule
        // others and so reorder or reallocate events_.
        Event event = std::move(events_.back());
        events_.pop_back();
        noteQueue();
        if (!event.callback) {
            continue;  // cancelled
        }
        // An event scheduled for a time already past runs at the present time: the clock does not
        // go back.
        now_ = std::max(now_, event.timeNs);
        ++eventsProcessed_;
        callsLeft_ = busyCallLimit + 1;
        event.callback();
        return true;
    }
    return false;
}

void Machine::runDueEvents(uint64_t untilNs) {
    while (popDue(untilNs)) {
        deliverInterrupts();
    }
    // With no event at untilNs itself the clock still arrives there; an earlier untilNs leaves it
    // where it is.
    now_ = std::max(now_, untilNs);
}

void Machine::advanceTo(uint64_t timeNs) {
    runDueEvents(timeNs);
    // runDueEvents delivers only after an event, so a request that was already waiting with
    // nothing due is taken here.
    deliverInterrupts();
}

void Machine::syncHostClock() {
    uint64_t due = now_;
    if (++callsToHostClock_ >= hostClockInterval) {
        callsToHostClock_ = 0;
        const uint64_t host = hostTimeNs();
        // With the machine at 100 ms and the host at 150 ms, due becomes 120 ms: the lag is
        // brought back to the 30 ms allowed, not to zero.
        if (host > now_ + maxLagNs) {
            due = host - maxLagNs;  // the host is too slow for the show: catch up, in order
        }
    }
    if (eventDue(due) || interruptWaiting() || stopCode_ >= 0) {
        syncSlow(due);
    }
    countBusyCall();
}

void Machine::busyWait() {
    // Refilled before the wait, which can return without having run an event; the count stands at
    // 0 here and the next decrement would wrap.
    callsLeft_ = busyCallLimit;
    wait();
}

void Machine::syncSlowly() {
    if (hostClock_ != nullptr) {
        syncHostClock();
        return;
    }
    // passQuietly also refuses when only the busy count has run down. Such a call skips syncSlow
    // and goes on to countBusyCall, which turns it into a wait.
    if (eventDue(now_) || interruptWaiting() || stopCode_ >= 0) {
        syncSlow(now_);
    }
    countBusyCall();
}

void Machine::out8Slowly(uint16_t port, uint8_t value) {
    syncSlowly();
    // A write may change what a port returns, so it breaks the series of equal reads; -1 matches
    // no port.
    lastReadPort_ = -1;
    if (Device* device = ports_[port]) {
        device->write8(port, value);
    }
}

void Machine::syncSlow(uint64_t dueNs) {
    // A pending stop comes first, so that no further event or handler runs before the end.
    if (running_ && stopCode_ >= 0) {
        end(stopCode_);
    }
    runDueEvents(dueNs);
    deliverInterrupts();
    if (running_ && settings_.timeLimitNs != 0 && now_ >= settings_.timeLimitNs) {
        end(timeLimitExitCode);
    }
}

void Machine::wait() {
    // The next event that is still wanted.
    while (!events_.empty() && !events_.front().callback) {
        std::pop_heap(events_.begin(), events_.end(), Later{});
        events_.pop_back();
    }
    noteQueue();
    if (events_.empty()) {
        // With the queue empty nothing is left to change what the show polls, so a run ends with
        // code 1. Outside a run the caller simply gets control back.
        if (running_) {
            std::fputs("machine: the program waits for an event that never comes\n", stderr);
            end(1);
        }
        return;
    }
    uint64_t next = events_.front().timeNs;
    // The limit counts as an event: with the next one at 5 s and a limit of 3 s, the clock moves
    // to 3 s and the run ends there.
    if (settings_.timeLimitNs != 0) {
        next = std::min(next, settings_.timeLimitNs);
    }
    if (hostClock_ != nullptr) {
        // Three cases: a host short of next sleeps; one up to 30 ms past it runs next alone; one
        // further on runs all that is due up to 30 ms before the host's time. With next at 150 ms
        // and the host at 200 ms, that is everything up to 170 ms.
        const uint64_t host = hostTimeNs();
        if (next > host) {
            // Until the next retrace starts (the next event at the latest): what falls due
            // before it runs on that one wake-up.
            const uint64_t wake = std::max(next, Vga::retraceStart(vga_->retraces() + 1));
            // Machine time counts from hostStartNs_, so the wake-up time is shifted into the host
            // clock's own count.
            hostClock_->waitUntil(hostStartNs_ + wake);
            warmDataSpace();
            if (hostTimeNs() < next) {
                return;  // the host woke early (input, sound): the show looks again
            }
        } else if (host > next + maxLagNs) {
            // Too far behind: what is overdue runs at once, in order.
            next = settings_.timeLimitNs != 0 ? std::min(host - maxLagNs, settings_.timeLimitNs)
                                              : host - maxLagNs;
        }
    }
    // One event (or the few due at the same time): the show sees its effect before the next.
    // Only a host too slow for the show makes it more.
    runDueEvents(next);
    deliverInterrupts();
    if (running_ && settings_.timeLimitNs != 0 && now_ >= settings_.timeLimitNs) {
        end(timeLimitExitCode);
    }
}

void Machine::warmDataSpace() {
    const uint32_t bytes = std::min(settings_.warmBytes, dataSpaceSize_);
    const uint8_t* data = dataSpace_.get();
    uint32_t sum = 0;
    for (uint32_t at = 0; at < bytes; at += 64) {  // a load per cache line
        sum += data[at];
    }
    warmSum_ = sum;
}

// The port bus.

void Machine::attach(Device& device, uint16_t firstPort, uint16_t lastPort) {
    // The counter is wider than a port number: with lastPort at FFFFh, a 16-bit one would wrap to
    // 0 and the loop would not end.
    for (uint32_t port = firstPort; port <= lastPort; ++port) {
        ports_[port] = &device;
    }
}

void Machine::detach(uint16_t firstPort, uint16_t lastPort) {
    for (uint32_t port = firstPort; port <= lastPort; ++port) {
        ports_[port] = nullptr;
    }
}

uint8_t Machine::in8(uint16_t port) {
    sync();
    Device* device = ports_[port];
    if (device == nullptr) {
        return 0xFF;
    }
    const uint8_t value = device->read8(port);
    if (device->polled(port)) {
        // noteRead may move the clock on, yet the value returned was read before that; the show
        // sees the change at its next read.
        noteRead(port, value);
    } else {
        lastReadPort_ = -1;
    }
    return value;
}

uint16_t Machine::in16(uint16_t port) {
    sync();
    // The cast pairs port FFFFh with port 0, which keeps the index inside the table.
    const uint16_t next = static_cast<uint16_t>(port + 1);
    Device* device = ports_[port];
    uint16_t value = 0;
    // A device that holds both ports gets the word as one access. Otherwise each half is read from
    // its own port, and an unmapped half gives FFh.
    if (device != nullptr && ports_[next] == device) {
        value = device->read16(port);
    } else {
        const uint8_t low = device != nullptr ? device->read8(port) : 0xFF;
        const uint8_t high = ports_[next] != nullptr ? ports_[next]->read8(next) : 0xFF;
        value = static_cast<uint16_t>(low | high << 8);
    }
    if (device != nullptr && device->polled(port)) {
        // The bit above the port range keeps word reads apart from byte reads, so an in8 followed
        // by an in16 of the same port is not taken for a repeat.
        noteRead(port | 0x10000, value);
    } else {
        lastReadPort_ = -1;
    }
    return value;
}

void Machine::noteRead(int port, uint16_t value) {
    // The first read of a poll is only recorded; the second, with the same port and value and no
    // event between, waits.
    if (port == lastReadPort_ && value == lastReadValue_ && eventsProcessed_ == lastReadEvents_) {
        wait();
    }
    lastReadPort_ = port;
    lastReadValue_ = value;
    // Taken after wait(), so the event that wait ran is already counted: if the next read still
    // gives the same value, it waits again at once.
    lastReadEvents_ = eventsProcessed_;
}

void Machine::out16(uint16_t port, uint16_t value) {
    sync();
    lastReadPort_ = -1;
    const uint16_t next = static_cast<uint16_t>(port + 1);
    Device* device = ports_[port];
    if (device != nullptr && ports_[next] == device) {
        device->write16(port, value);
        return;
    }
    if (device != nullptr) {
        device->write8(port, static_cast<uint8_t>(value));
    }
    if (ports_[next] != nullptr) {
        ports_[next]->write8(next, static_cast<uint8_t>(value >> 8));
    }
}

// Interrupts.

void Machine::raiseIrq(unsigned line) {
    pic_->request(line);
}

void Machine::withdrawIrq(unsigned line) {
    pic_->withdraw(line);
}

void Machine::setInterruptFlag(bool enabled) {
    // The flag is set before the sync, so that a request that came in while interrupts were off is
    // delivered within this call.
    interruptFlag_ = enabled;
    sync();
}

void Machine::deliverInterrupts() {
    uint8_t vector = 0;
    unsigned line = 0;
    // The flag stays off while a handler runs, so platform calls inside it deliver nothing unless
    // the handler enables interrupts itself. Setting it again afterwards lets the loop take the
    // next request the controller offers.
    while (interruptFlag_ && pic_->acknowledge(vector, line)) {
        ++delivered_[line];
        interruptFlag_ = false;  // an interrupt gate
        ++interruptDepth_;
        vectors_[vector]();
        --interruptDepth_;
        interruptFlag_ = true;  // IRET
    }
}

void Machine::setVector(uint8_t vector, pmi::InterruptHandler handler) {
    // Null brings back the handler that does nothing, so deliverInterrupts can call an entry
    // without testing it.
    vectors_[vector] = handler != nullptr ? handler : reflectedInterrupt;
}

// DOS and the BIOS.

void Machine::setVideoMode(uint8_t mode) {
    sync();
    console_.freshLine();
    if (mode == 0x13) {
        std::memset(conventional_.get() + videoMemoryAddress, 0, 0x10000);
        // Keys timed from the title are scheduled at the first switch to this mode only; a later
        // switch would press them a second time.
        if (!titleSeen_) {
            scheduleScriptedKeys(true);
        }
        titleSeen_ = true;
    } else if (mode != 0x03) {
        return;  // a mode this VGA does not offer
    }
    videoMode_ = mode;
    vga_->loadDefaultPalette();
}

void Machine::dosWrite(const char* text, size_t length) {
    sync();
    console_.write(text, length);
}

void Machine::presentRetrace(const uint8_t* dac, uint64_t frameNumber) {
    if (!presenting_) {
        if (!settings_.presentFrom()) {
            return;
        }
        presenting_ = true;
        audio_.setMuted(false);
        if (heldClock_ != nullptr) {
            hostClock_ = heldClock_;
            // Sets the start so that host time equals now_ at this moment: with 5 s reached and
            // the host clock at 7 s, the start is 2 s. If the host clock shows less than now_, the
            // unsigned difference wraps, and later sums and differences wrap back.
            hostStartNs_ = hostClock_->nowNs() - now_;
            noteQueue();
        }
    }
    const Picture picture{videoMode_ == 0x13 ? conventional_.get() + videoMemoryAddress : nullptr,
                          dac, frameNumber, now_, delivered_[0]};
    for (Frontend* frontend : frontends_) {
        frontend->retrace(picture);
    }
}

void Machine::hostKey(uint8_t scanCode, bool extended, bool release) {
    keyboard_->key(scanCode, extended, release);
}

void Machine::stop(int exitCode) {
    // Only stores the code, which a signal handler may do; the next platform call sees it and ends
    // the run. The code must not be negative, since a negative value means that no stop is
    // pending.
    stopCode_ = exitCode;
}

// The ways out.

void Machine::fault(uint8_t vector, uint32_t eip) {
    if (faultHandler_ != nullptr) {
        // The handler may end the run with a code of its own; if it returns, the line below ends
        // it.
        faultHandler_(vector, eip);
    }
    end(faultExitCode);
}

void Machine::end(int exitCode) {
    if (!running_) {
        // Left outside a run (a show function called directly): the process ends as on DOS.
        console_.finish();
        // _Exit runs no destructors or exit handlers and need not flush streams, so buffered
        // output is written out first.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    runControl_->end(exitCode);
    std::abort();  // end() does not return
}

int Machine::run(const std::function<void()>& program) {
    if (running_) {
        throw std::logic_error("Machine::run: a run is already in progress");
    }
    Machine* const previousCurrent = current_;
    current_ = this;
    running_ = true;
    // The destructor resets this state whether run() returns or throws. The run may have ended
    // inside a handler, with the depth still raised, and a stop left pending would end the next
    // run at its first platform call.
    struct Running {
        Machine& machine;
        Machine* previousCurrent;
        ~Running() {
            machine.running_ = false;
            machine.stopCode_ = -1;
            machine.interruptDepth_ = 0;
            machine.interruptFlag_ = false;
            current_ = previousCurrent != nullptr ? previousCurrent : &machine;
        }
    } running{*this, previousCurrent};
    return runControl_->run(program, [&](const RunControl::Fault& caught) {
        // A fault inside a handler jumps over the decrement in deliverInterrupts, so the depth is
        // cleared before the fault is reported.
        interruptDepth_ = 0;
        fault(caught.vector, caught.eip);
    });
}

}  // namespace platform
