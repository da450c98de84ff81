// The devices of the base machine at register level.
#include <gtest/gtest.h>

#include <vector>

#include "pc/interrupt_controller.h"
#include "pc/interval_timer.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

using platform::InterruptController;
using platform::Machine;

// A device host of the test's own: events in a list it runs in time order, lines and retraces
// noted. Devices need nothing of the machine beyond it.
class TestHost : public platform::DeviceHost {
  public:
    void attach(platform::Device&, uint16_t, uint16_t) override {}
    uint64_t now() const override { return nowNs; }
    EventId schedule(uint64_t timeNs, Callback callback) override {
        events.push_back({timeNs, ++lastId, std::move(callback)});
        return lastId;
    }
    void cancel(EventId id) override {
        for (Event& event : events) {
            if (event.id == id) {
                event.callback = nullptr;
            }
        }
    }
    void raiseIrq(unsigned line) override { raised.push_back(line); }
    void withdrawIrq(unsigned line) override { withdrawn.push_back(line); }
    uint8_t* conventionalMemory() override { return memory.data(); }
    platform::AudioOutput& audio() override { return output; }
    void presentRetrace(const uint8_t*, uint64_t frameNumber) override {
        retraces.push_back(frameNumber);
    }
    // Runs the events due up to timeNs, earliest first.
    void runUntil(uint64_t timeNs) {
        for (;;) {
            auto next = events.end();
            for (auto it = events.begin(); it != events.end(); ++it) {
                if (it->timeNs <= timeNs && (next == events.end() || it->timeNs < next->timeNs)) {
                    next = it;
                }
            }
            if (next == events.end()) {
                break;
            }
            const Event event = *next;
            events.erase(next);
            nowNs = event.timeNs;
            if (event.callback) {
                event.callback();
            }
        }
        nowNs = timeNs;
    }

    struct Event {
        uint64_t timeNs;
        EventId id;
        Callback callback;
    };
    std::vector<Event> events;
    EventId lastId = 0;
    uint64_t nowNs = 0;
    std::vector<unsigned> raised;
    std::vector<unsigned> withdrawn;
    std::vector<uint64_t> retraces;
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x100000);
    platform::AudioOutput output;
};

TEST(DeviceHost, TheVgaAndTheKeyboardNeedNothingButTheDeviceHost) {
    TestHost host;
    platform::Vga vga(host);
    host.runUntil(platform::Vga::retraceStart(2) + 1);
    EXPECT_EQ(host.retraces, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(vga.read8(0x3DA) & 0x08, 0x08) << "retrace 2 is under way";
    host.runUntil(platform::Vga::retraceStart(2) + platform::Vga::retraceLength());
    EXPECT_EQ(vga.read8(0x3DA) & 0x08, 0);

    platform::Keyboard keyboard(host);
    keyboard.key(0x1E, false, false);
    EXPECT_EQ(host.raised, (std::vector<unsigned>{1}));
    EXPECT_EQ(keyboard.read8(0x60), 0x1E);
    EXPECT_EQ(host.withdrawn, (std::vector<unsigned>{1})) << "reading the byte drops the line";
}

uint8_t acknowledged(InterruptController& pic) {
    uint8_t vector = 0;
    unsigned line = 0;
    return pic.acknowledge(vector, line) ? vector : 0;
}

TEST(InterruptController, PriorityMasksAndEndOfInterrupt) {
    InterruptController pic;
    pic.request(3);
    pic.request(1);
    pic.write8(0x21, 0x02);  // line 1 masked
    EXPECT_EQ(acknowledged(pic), 0xF3);
    pic.request(0);
    EXPECT_EQ(acknowledged(pic), 0xF0) << "a higher line interrupts one in service";
    pic.request(4);
    EXPECT_EQ(acknowledged(pic), 0) << "line 4 waits while 0 and 3 are in service";
    pic.write8(0x20, 0x20);  // ends line 0, the highest in service
    EXPECT_EQ(pic.inService(0), 0x08);
    EXPECT_EQ(acknowledged(pic), 0);
    pic.write8(0x20, 0x63);  // specific end of line 3
    EXPECT_EQ(acknowledged(pic), 0xF4);
    pic.write8(0x20, 0x20);
    EXPECT_EQ(pic.read8(0x21), 0x02);
    EXPECT_EQ(pic.requests(0), 0x02) << "the masked request stays latched";
    pic.write8(0x21, 0x00);
    EXPECT_EQ(acknowledged(pic), 0xF1);
}

TEST(InterruptController, SlaveLinesArriveThroughTheCascadeAndNeedBothAcknowledged) {
    InterruptController pic;
    pic.request(11);
    EXPECT_EQ(acknowledged(pic), 0xFB);
    EXPECT_EQ(pic.inService(0), 0x04);
    EXPECT_EQ(pic.inService(1), 0x08);
    pic.request(10);
    EXPECT_EQ(acknowledged(pic), 0) << "the cascade line is in service";
    pic.write8(0xA0, 0x20);
    pic.write8(0x20, 0x20);
    EXPECT_EQ(acknowledged(pic), 0xFA);
    // A masked cascade holds every slave line back.
    pic.write8(0xA0, 0x20);
    pic.write8(0x20, 0x20);
    pic.write8(0x21, 0x04);
    pic.request(9);
    EXPECT_EQ(acknowledged(pic), 0);
}

TEST(InterruptController, InitialisationWordsSetTheBaseAndClearTheMask) {
    InterruptController pic;
    pic.write8(0x21, 0xFF);
    for (const auto& [port, value] : std::vector<std::pair<uint16_t, uint8_t>>{
             {0x20, 0x11}, {0x21, 0x08}, {0x21, 0x04}, {0x21, 0x01}}) {
        pic.write8(port, value);
    }
    EXPECT_EQ(pic.vectorBase(0), 0x08);
    EXPECT_EQ(pic.mask(0), 0x00);
    pic.write8(0x21, 0xFD);  // back to operation: a mask, line 1 open
    EXPECT_EQ(pic.mask(0), 0xFD);
    pic.request(1);
    pic.write8(0x20, 0x0A);  // OCW3: read the request register
    EXPECT_EQ(pic.read8(0x20), 0x02);
    EXPECT_EQ(acknowledged(pic), 0x09);
    pic.write8(0x20, 0x0B);  // and the in-service register
    EXPECT_EQ(pic.read8(0x20), 0x02);
}

// Timer interrupts counted over one second of virtual time, by divisor.
TEST(IntervalTimer, RateFollowsTheDivisor) {
    struct Case {
        unsigned divisor;
        uint64_t perSecond;
    };
    for (const Case c : {Case{1491, 800}, Case{0, 18}, Case{65535, 18}, Case{1193, 1000},
                         Case{11932, 99}, Case{2, 596591}}) {
        Machine machine;
        machine.out8(0x43, 0x36);
        machine.out8(0x40, static_cast<uint8_t>(c.divisor));
        machine.out8(0x40, static_cast<uint8_t>(c.divisor >> 8));
        uint64_t count = 0;
        machine.setVector(0xF0, [] { Machine::current().out8(0x20, 0x20); });
        machine.setInterruptFlag(true);
        machine.advanceTo(1'000'000'000);
        count = machine.interruptsDelivered(0);
        EXPECT_EQ(count, c.perSecond) << "divisor " << c.divisor;
    }
}

std::vector<uint64_t>* timerTimes = nullptr;
void logTimer() {
    timerTimes->push_back(Machine::current().now());
    Machine::current().out8(0x20, 0x20);
}

TEST(IntervalTimer, ControlWordStopsAndANewDivisorTakesOverAtTheEndOfThePeriod) {
    Machine machine;
    std::vector<uint64_t> times;
    timerTimes = &times;
    machine.setVector(0xF0, logTimer);
    machine.setInterruptFlag(true);
    EXPECT_EQ(machine.timer().divisor(), 65536u) << "as the BIOS left it";
    machine.out8(0x43, 0x36);
    machine.advanceTo(1'000'000'000);
    EXPECT_TRUE(times.empty()) << "a control word stops the channel until its divisor";
    machine.out8(0x40, 0xE8);  // 1000 counts = 838,095 ns
    machine.out8(0x40, 0x03);
    machine.advanceTo(1'000'400'000);
    // The count runs down meanwhile: latch it and read both bytes.
    machine.out8(0x43, 0x00);
    const unsigned count = machine.in8(0x40) | machine.in8(0x40) << 8;
    EXPECT_NEAR(count, 1000 - 477, 1);
    machine.out8(0x40, 0xD0);  // 2000 counts, without a control word
    machine.out8(0x40, 0x07);
    machine.advanceTo(1'004'000'000);
    EXPECT_EQ(times, (std::vector<uint64_t>{1'000'838'095, 1'002'514'285}));
    timerTimes = nullptr;
}

TEST(Vga, DacIndexStepsAfterEveryThirdWriteWithSixBitComponents) {
    Machine machine;
    platform::Vga& vga = machine.vga();
    machine.out8(0x3C8, 255);
    for (uint8_t v : {0x3F, 0x40, 0xFF, 1, 2}) {
        machine.out8(0x3C9, v);
    }
    EXPECT_EQ(vga.dac()[255 * 3 + 0], 0x3F);
    EXPECT_EQ(vga.dac()[255 * 3 + 1], 0x00);
    EXPECT_EQ(vga.dac()[255 * 3 + 2], 0x3F);
    EXPECT_EQ(machine.in8(0x3C8), 0) << "the index wraps after 255";
    EXPECT_EQ(vga.dac()[0], 0) << "entry 0 changes only with its third component";
    machine.out8(0x3C9, 3);
    EXPECT_EQ(vga.dac()[0], 1);
    EXPECT_EQ(vga.dac()[2], 3);
    // A new index restarts the component count.
    machine.out8(0x3C8, 10);
    machine.out8(0x3C9, 9);
    machine.out8(0x3C8, 20);
    for (uint8_t v : {4, 5, 6}) {
        machine.out8(0x3C9, v);
    }
    EXPECT_EQ(vga.dac()[20 * 3], 4);
    EXPECT_NE(vga.dac()[10 * 3], 9);
    // Read back through 3C7h.
    machine.out8(0x3C7, 20);
    EXPECT_EQ(machine.in8(0x3C9), 4);
    EXPECT_EQ(machine.in8(0x3C9), 5);
    EXPECT_EQ(machine.in8(0x3C9), 6);
}

TEST(Vga, RetraceComesAt70Point086HertzAndLastsTwoLines) {
    Machine machine;
    machine.advanceTo(10'000'000'000);
    EXPECT_EQ(machine.vga().retraces(), 700u);  // 700.86 in 10 s
    const uint64_t start = platform::Vga::retraceStart(701);
    EXPECT_EQ(start, 10'001'997'545u);
    machine.advanceTo(start - 1);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    machine.advanceTo(start);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    machine.advanceTo(start + 63'554);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    machine.advanceTo(start + 63'555);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
}

TEST(Keyboard, HoldsTheBreakOfEnterThenDeliversSetOneBytesWithAnInterruptEach) {
    Machine machine;
    EXPECT_EQ(machine.in8(0x60), 0x9C);
    EXPECT_EQ(machine.in8(0x64) & 1, 0);
    machine.hostKey(0x48, true, false);  // cursor up: E0h 48h
    machine.hostKey(0x01, false, true);  // Esc released: 81h
    EXPECT_EQ(machine.interruptController().requests(0) & 2, 2);
    EXPECT_EQ(machine.in8(0x64) & 1, 1);
    EXPECT_EQ(machine.in8(0x60), 0xE0);
    EXPECT_EQ(machine.in8(0x64) & 1, 0);
    machine.advanceTo(machine.now() + platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(0x60), 0x48);
    machine.advanceTo(machine.now() + platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(0x60), 0x81);
    machine.advanceTo(machine.now() + 10 * platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(0x60), 0x81) << "the port keeps the last byte";
    EXPECT_EQ(machine.in8(0x64) & 1, 0);
}

TEST(Keyboard, KeyNamesGiveSetOneCodes) {
    struct Case {
        const char* name;
        uint8_t code;
        bool extended;
    };
    for (const Case c : {Case{"esc", 0x01, false}, Case{"space", 0x39, false},
                         Case{"ENTER", 0x1C, false}, Case{"a", 0x1E, false}, Case{"1", 0x02, false},
                         Case{"0", 0x0B, false}, Case{"m", 0x32, false}, Case{"f10", 0x44, false},
                         Case{"f12", 0x58, false}, Case{"left", 0x4B, true}}) {
        const auto key = platform::keyByName(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->scanCode, c.code) << c.name;
        EXPECT_EQ(key->extended, c.extended) << c.name;
    }
    EXPECT_FALSE(platform::keyByName("nokey").has_value());
}

}  // namespace
