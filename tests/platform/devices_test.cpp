// The devices of the base machine at register level.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "hardware/vga.h"
#include "pc/interrupt_controller.h"
#include "pc/interval_timer.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "pmi/services.h"

namespace {

namespace keyboard = hardware::keyboard;
namespace pic = hardware::pic;
namespace pit = hardware::pit;
namespace vga = hardware::vga;

using platform::InterruptController;
using platform::Machine;

// A device host of the test's own: events in a list it runs in time order, lines and retraces
// noted. Devices need nothing of the machine beyond it.
class TestHost : public platform::DeviceHost {
  public:
    // Ports are not routed here: the tests call read8 on the device objects directly.
    void attach(platform::Device&, uint16_t, uint16_t) override {}
    // The base is given the member nowNs itself, and runUntil moves the devices' time by assigning
    // to it.
    TestHost() : DeviceHost(nowNs) {}
    // Ids count up from 1, so 0 never names an event.
    EventId schedule(uint64_t timeNs, Callback callback) override {
        events.push_back({timeNs, ++lastId, std::move(callback)});
        return lastId;
    }
    // A cancelled event stays in the list with an empty callback. runUntil still takes it out at
    // its time but calls nothing. An id that is not in the list changes nothing.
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
        // The whole list is searched again for each event, because a callback may schedule or
        // cancel others, even ones due before timeNs. The strict comparison lets the event
        // scheduled first win when two have the same time.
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
            // The event is copied and erased before it runs: its callback may add to the vector,
            // which can move the elements and leave the iterator dangling.
            const Event event = *next;
            events.erase(next);
            // The clock stands at the event's own time during the callback, so whatever the
            // callback schedules relative to now is counted from there.
            nowNs = event.timeNs;
            if (event.callback) {
                event.callback();
            }
        }
        // Time ends at the requested moment even if the last event came earlier or there was none.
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
    platform::Vga card(host);
    // One nanosecond into retrace 2, so both retraces have been presented and the second still
    // shows in the status port.
    host.runUntil(platform::Vga::retraceStart(2) + 1);
    EXPECT_EQ(host.retraces, (std::vector<uint64_t>{1, 2}));
    EXPECT_TRUE(vga::InputStatus::decode(card.read8(vga::inputStatusPort)).verticalRetrace)
        << "retrace 2 is under way";
    // The retrace covers its start but not its end: at start plus length the bit is already clear.
    host.runUntil(platform::Vga::retraceStart(2) + platform::Vga::retraceLength());
    EXPECT_FALSE(vga::InputStatus::decode(card.read8(vga::inputStatusPort)).verticalRetrace);

    platform::Keyboard device(host);
    // A plain press of scan code 1Eh raises the line at once, without any virtual time passing.
    device.key(0x1E, false, false);
    EXPECT_EQ(host.raised, (std::vector<unsigned>{keyboard::irqLine}));
    EXPECT_EQ(device.read8(keyboard::dataPort), 0x1E);
    EXPECT_EQ(host.withdrawn, (std::vector<unsigned>{keyboard::irqLine}))
        << "reading the byte drops the line";
}

// Takes the next interrupt as the processor would, which also puts its line in service. It returns
// 0 if none can be delivered; no vector expected in these tests is 0, so the two cannot be
// confused.
uint8_t acknowledged(InterruptController& controller) {
    uint8_t vector = 0;
    unsigned line = 0;
    return controller.acknowledge(vector, line) ? vector : 0;
}

constexpr uint8_t endOfInterrupt = pic::nonSpecificEndOfInterrupt;
// Ends the named line, while the non-specific command ends the highest one in service.
constexpr uint8_t specificEnd(uint8_t line) {
    return pic::Ocw2{.line = line, .endOfInterrupt = true, .specific = true}.encode();
}
constexpr uint8_t irqVector(unsigned line) {
    return static_cast<uint8_t>(line < pic::linesPerChip ? pmi::masterIrqVector + line
                                                         : pmi::slaveIrqVector + line - 8);
}
// The mask bytes and register contents below keep their bits: bit n stands for line n.

TEST(InterruptController, PriorityMasksAndEndOfInterrupt) {
    InterruptController controller;
    controller.request(3);
    controller.request(1);
    controller.write8(pic::masterDataPort, 0x02);  // line 1 masked
    EXPECT_EQ(acknowledged(controller), irqVector(3));
    controller.request(0);
    EXPECT_EQ(acknowledged(controller), irqVector(0)) << "a higher line interrupts one in service";
    controller.request(4);
    EXPECT_EQ(acknowledged(controller), 0) << "line 4 waits while 0 and 3 are in service";
    controller.write8(pic::masterCommandPort, endOfInterrupt);  // ends line 0, the highest
    EXPECT_EQ(controller.inService(0), 0x08);
    EXPECT_EQ(acknowledged(controller), 0);
    controller.write8(pic::masterCommandPort, specificEnd(3));
    EXPECT_EQ(acknowledged(controller), irqVector(4));
    controller.write8(pic::masterCommandPort, endOfInterrupt);
    EXPECT_EQ(controller.read8(pic::masterDataPort), 0x02);
    EXPECT_EQ(controller.requests(0), 0x02) << "the masked request stays latched";
    controller.write8(pic::masterDataPort, 0x00);
    EXPECT_EQ(acknowledged(controller), irqVector(1));
}

TEST(InterruptController, SlaveLinesArriveThroughTheCascadeAndNeedBothAcknowledged) {
    InterruptController controller;
    controller.request(11);
    EXPECT_EQ(acknowledged(controller), irqVector(11));
    // One slave interrupt puts two lines in service: its own on the slave and the cascade on the
    // master.
    EXPECT_EQ(controller.inService(0), pic::maskBit(pic::cascadeLine));
    EXPECT_EQ(controller.inService(1), pic::maskBit(11));
    controller.request(10);
    EXPECT_EQ(acknowledged(controller), 0) << "the cascade line is in service";
    controller.write8(pic::slaveCommandPort, endOfInterrupt);
    controller.write8(pic::masterCommandPort, endOfInterrupt);
    EXPECT_EQ(acknowledged(controller), irqVector(10));
    // A masked cascade holds every slave line back.
    controller.write8(pic::slaveCommandPort, endOfInterrupt);
    controller.write8(pic::masterCommandPort, endOfInterrupt);
    controller.write8(pic::masterDataPort, pic::maskBit(pic::cascadeLine));
    controller.request(9);
    EXPECT_EQ(acknowledged(controller), 0);
}

TEST(InterruptController, InitialisationWordsSetTheBaseAndClearTheMask) {
    InterruptController controller;
    // All lines are masked first, so that the mask of 0 checked below must come from the
    // initialisation.
    controller.write8(pic::masterDataPort, 0xFF);
    // The order matters: ICW1 on the command port makes the next three bytes on the data port
    // ICW2, ICW3 and ICW4 instead of masks. The fourth word is expected because ICW1 announced it.
    for (const auto& [port, value] : std::vector<std::pair<uint16_t, uint8_t>>{
             {pic::masterCommandPort, pic::Icw1{.needsIcw4 = true}.encode()},
             {pic::masterDataPort, 0x08},  // ICW2: vectors 08h..0Fh
             {pic::masterDataPort, pic::masterIcw3},
             {pic::masterDataPort, pic::icw4Mode8086}}) {
        controller.write8(port, value);
    }
    EXPECT_EQ(controller.vectorBase(0), 0x08);
    EXPECT_EQ(controller.mask(0), 0x00);
    controller.write8(pic::masterDataPort, 0xFD);  // back to operation: a mask, line 1 open
    EXPECT_EQ(controller.mask(0), 0xFD);
    controller.request(1);
    // This command selects which register later reads of the command port return; below, the
    // in-service register is selected the same way.
    controller.write8(pic::masterCommandPort, pic::readRequestRegister);
    EXPECT_EQ(controller.read8(pic::masterCommandPort), pic::maskBit(1));
    EXPECT_EQ(acknowledged(controller), 0x09);
    controller.write8(pic::masterCommandPort, pic::readInServiceRegister);
    EXPECT_EQ(controller.read8(pic::masterCommandPort), pic::maskBit(1));
}

// The control word announces the divisor as a low and then a high byte, the order in which
// writeDivisor sends them. The channel stands still until both have arrived.
void programTimer(Machine& machine, uint8_t mode) {
    machine.out8(
        pit::controlPort,
        pit::ControlWord{.channel = 0, .access = pit::Access::lowThenHigh, .mode = mode}.encode());
}
void writeDivisor(Machine& machine, unsigned divisor) {
    machine.out8(pit::channel0Port, static_cast<uint8_t>(divisor));
    machine.out8(pit::channel0Port, static_cast<uint8_t>(divisor >> 8));
}

// Timer interrupts counted over one second of virtual time, by divisor.
TEST(IntervalTimer, RateFollowsTheDivisor) {
    struct Case {
        unsigned divisor;
        uint64_t perSecond;
    };
    // The timer's input runs at 1,193,182 Hz, and only whole periods within the second count:
    // 11932 gives 99.998 per second, so 99. A divisor of 0 stands for 65536, hence about 18.2 and
    // 18 interrupts.
    for (const Case c : {Case{1491, 800}, Case{0, 18}, Case{65535, 18}, Case{1193, 1000},
                         Case{11932, 99}, Case{2, 596591}}) {
        Machine machine;
        programTimer(machine, pit::squareWaveMode);
        writeDivisor(machine, c.divisor);
        uint64_t count = 0;
        machine.setVector(irqVector(0),
                          [] { Machine::current().out8(pic::masterCommandPort, endOfInterrupt); });
        // With the interrupt flag clear, nothing would be delivered and the count would stay 0.
        machine.setInterruptFlag(true);
        machine.advanceTo(1'000'000'000);
        count = machine.interruptsDelivered(0);
        EXPECT_EQ(count, c.perSecond) << "divisor " << c.divisor;
    }
}

// The handler takes no arguments, so it finds the test's local vector through this pointer. The
// test sets it before interrupts can arrive and clears it before the vector goes away.
std::vector<uint64_t>* timerTimes = nullptr;
void logTimer() {
    timerTimes->push_back(Machine::current().now());
    Machine::current().out8(pic::masterCommandPort, endOfInterrupt);
}

TEST(IntervalTimer, ControlWordStopsAndANewDivisorTakesOverAtTheEndOfThePeriod) {
    Machine machine;
    std::vector<uint64_t> times;
    timerTimes = &times;
    machine.setVector(irqVector(0), logTimer);
    machine.setInterruptFlag(true);
    EXPECT_EQ(machine.timer().divisor(), pit::powerOnDivisor) << "as the BIOS left it";
    programTimer(machine, pit::squareWaveMode);
    machine.advanceTo(1'000'000'000);
    EXPECT_TRUE(times.empty()) << "a control word stops the channel until its divisor";
    writeDivisor(machine, 1000);  // 838,095 ns
    // 400,000 ns into the first period, about 477 input clocks have passed, so the latched count
    // should be near 523.
    machine.advanceTo(1'000'400'000);
    // The count runs down meanwhile: latch it and read both bytes.
    machine.out8(pit::controlPort, pit::ControlWord{.access = pit::Access::latch}.encode());
    const unsigned count = machine.in8(pit::channel0Port) | machine.in8(pit::channel0Port) << 8;
    EXPECT_NEAR(count, 1000 - 477, 1);
    // Written in the middle of a period, the new divisor must not disturb the running one.
    writeDivisor(machine, 2000);  // without a control word
    machine.advanceTo(1'004'000'000);
    // The first tick ends the old period of 838,095 ns. The next comes 1,676,190 ns later, a full
    // period of 2000 clocks. A third would fall at 1,004,190,476 ns, just past the end of the run.
    EXPECT_EQ(times, (std::vector<uint64_t>{1'000'838'095, 1'002'514'285}));
    timerTimes = nullptr;
}

TEST(Vga, DacIndexStepsAfterEveryThirdWriteWithSixBitComponents) {
    Machine machine;
    platform::Vga& card = machine.vga();
    machine.out8(vga::dacWriteIndexPort, 255);
    // The first three values fill entry 255, keeping only their low six bits: 40h becomes 0 and
    // FFh becomes 3Fh. The other two wait as the first components of entry 0.
    for (uint8_t v : {0x3F, 0x40, 0xFF, 1, 2}) {
        machine.out8(vga::dacDataPort, v);
    }
    EXPECT_EQ(card.dac()[255 * 3 + 0], 0x3F);
    EXPECT_EQ(card.dac()[255 * 3 + 1], 0x00);
    EXPECT_EQ(card.dac()[255 * 3 + 2], 0x3F);
    EXPECT_EQ(machine.in8(vga::dacWriteIndexPort), 0) << "the index wraps after 255";
    EXPECT_EQ(card.dac()[0], 0) << "entry 0 changes only with its third component";
    // The third component completes entry 0, and the 1 and 2 written earlier appear together with
    // it.
    machine.out8(vga::dacDataPort, 3);
    EXPECT_EQ(card.dac()[0], 1);
    EXPECT_EQ(card.dac()[2], 3);
    // A new index restarts the component count.
    machine.out8(vga::dacWriteIndexPort, 10);
    // This single component is dropped when the index is written again, so entry 10 keeps its old
    // value.
    machine.out8(vga::dacDataPort, 9);
    machine.out8(vga::dacWriteIndexPort, 20);
    for (uint8_t v : {4, 5, 6}) {
        machine.out8(vga::dacDataPort, v);
    }
    EXPECT_EQ(card.dac()[20 * 3], 4);
    EXPECT_NE(card.dac()[10 * 3], 9);
    // Read back through the read index.
    machine.out8(vga::dacReadIndexPort, 20);
    EXPECT_EQ(machine.in8(vga::dacDataPort), 4);
    EXPECT_EQ(machine.in8(vga::dacDataPort), 5);
    EXPECT_EQ(machine.in8(vga::dacDataPort), 6);
}

// A string write to the DAC leaves what the same bytes written one by one leave: the entries,
// the index and a component left over, from any place in an entry and across the wrap.
TEST(Vga, AStringWriteToTheDacActsAsItsBytesOneByOne) {
    struct Case {
        uint8_t firstIndex;
        uint32_t before;  // single writes before the string
        uint32_t length;
    };
    // The cases cover the whole palette at once; 8 bytes from entry 254, which fill 254 and 255
    // and leave two components for entry 0; a string that starts at the third component; an empty
    // string; and 770 bytes from entry 255, which go once round all 256 entries and leave two
    // components over.
    const Case cases[] = {{0, 0, 768}, {254, 1, 7}, {100, 2, 4}, {7, 0, 0}, {255, 0, 770}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.before + c.length + 2);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The step of 37 is odd, so any 64 bytes in a row differ in their low six bits, the
            // part the DAC keeps. A shifted or skipped byte therefore shows.
            bytes[i] = static_cast<uint8_t>(i * 37 + c.firstIndex);
        }
        Machine single;
        Machine string;
        for (Machine* machine : {&single, &string}) {
            machine->out8(vga::dacWriteIndexPort, c.firstIndex);
            for (uint32_t i = 0; i < c.before; ++i) {
                machine->out8(vga::dacDataPort, bytes[i]);
            }
        }
        for (uint32_t i = c.before; i < c.before + c.length; ++i) {
            single.out8(vga::dacDataPort, bytes[i]);
        }
        // The block starts where the single writes stopped, which may be in the middle of an
        // entry.
        string.out8Block(vga::dacDataPort, bytes.data() + c.before, c.length);
        // Two more single writes: the component count carries on from the same place.
        for (Machine* machine : {&single, &string}) {
            for (size_t i = c.before + c.length; i < bytes.size(); ++i) {
                machine->out8(vga::dacDataPort, bytes[i]);
            }
        }
        SCOPED_TRACE(testing::Message() << "index " << int{c.firstIndex} << ", " << c.before
                                        << " before, " << c.length << " bytes");
        // Each comparison sets the string machine against the one written byte by byte, so no
        // expected palette has to be worked out here.
        EXPECT_EQ(string.vga().dac(), single.vga().dac());
        EXPECT_EQ(string.in8(vga::dacWriteIndexPort), single.in8(vga::dacWriteIndexPort));
    }
}

bool inRetrace(Machine& machine) {
    return vga::InputStatus::decode(machine.in8(vga::inputStatusPort)).verticalRetrace;
}

TEST(Vga, RetraceComesAt70Point086HertzAndLastsTwoLines) {
    Machine machine;
    machine.advanceTo(10'000'000'000);
    EXPECT_EQ(machine.vga().retraces(), 700u);  // 700.86 in 10 s
    const uint64_t start = platform::Vga::retraceStart(701);
    // Retrace 701 starts about 2 ms after the 10 s mark, which is why only 700 were counted above.
    EXPECT_EQ(start, 10'001'997'545u);
    machine.advanceTo(start - 1);
    EXPECT_FALSE(inRetrace(machine));
    machine.advanceTo(start);
    EXPECT_TRUE(inRetrace(machine));
    // The two lines last 63,555 ns: start + 63,554 is the last nanosecond inside, and the next one
    // is outside.
    machine.advanceTo(start + 63'554);
    EXPECT_TRUE(inRetrace(machine));
    machine.advanceTo(start + 63'555);
    EXPECT_FALSE(inRetrace(machine));
}

bool byteWaits(Machine& machine) {
    return keyboard::Status::decode(machine.in8(keyboard::statusPort)).outputFull;
}

TEST(Keyboard, HoldsTheBreakOfEnterThenDeliversSetOneBytesWithAnInterruptEach) {
    Machine machine;
    // 9Ch is Enter's code 1Ch with the release bit 80h. It can be read from the port although the
    // status does not report a waiting byte.
    EXPECT_EQ(machine.in8(keyboard::dataPort), 0x9C);
    EXPECT_FALSE(byteWaits(machine));
    // The two key events queue three bytes, E0h, 48h and 81h, of which only the first is in the
    // port yet.
    machine.hostKey(0x48, true, false);  // cursor up: E0h 48h
    machine.hostKey(0x01, false, true);  // Esc released: 81h
    EXPECT_EQ(machine.interruptController().requests(0) & pic::maskBit(keyboard::irqLine),
              pic::maskBit(keyboard::irqLine));
    EXPECT_TRUE(byteWaits(machine));
    EXPECT_EQ(machine.in8(keyboard::dataPort), 0xE0);
    // Reading empties the port, and the next queued byte arrives only after byteDelayNs, so each
    // read below first lets that time pass.
    EXPECT_FALSE(byteWaits(machine));
    machine.advanceTo(machine.now() + platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(keyboard::dataPort), 0x48);
    machine.advanceTo(machine.now() + platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(keyboard::dataPort), 0x81);
    // Ten further delays with an empty queue bring nothing new.
    machine.advanceTo(machine.now() + 10 * platform::Keyboard::byteDelayNs);
    EXPECT_EQ(machine.in8(keyboard::dataPort), 0x81) << "the port keeps the last byte";
    EXPECT_FALSE(byteWaits(machine));
}

TEST(Keyboard, KeyNamesGiveSetOneCodes) {
    struct Case {
        const char* name;
        uint8_t code;
        bool extended;
    };
    // The upper-case name shows that case does not matter. The codes do not simply follow the
    // names: 0 comes after 9 at 0Bh, and f12 at 58h does not continue from f10 at 44h. Only the
    // cursor key carries the E0h prefix, marked by extended.
    for (const Case c : {Case{"esc", 0x01, false}, Case{"space", 0x39, false},
                         Case{"ENTER", 0x1C, false}, Case{"a", 0x1E, false}, Case{"1", 0x02, false},
                         Case{"0", 0x0B, false}, Case{"m", 0x32, false}, Case{"f10", 0x44, false},
                         Case{"f12", 0x58, false}, Case{"left", 0x4B, true}}) {
        const auto key = platform::keyByName(c.name);
        // An unknown name yields no value, so the test must stop here before key is dereferenced.
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->scanCode, c.code) << c.name;
        EXPECT_EQ(key->extended, c.extended) << c.name;
    }
    EXPECT_FALSE(platform::keyByName("nokey").has_value());
}

}  // namespace
