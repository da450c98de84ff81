// The emulated 8237 and SoundBlaster DSP at register level.
#include "pc/sound/sound_blaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hardware/dma8237.h"
#include "hardware/dsp.h"
#include "hardware/pic.h"
#include "pc/interrupt_controller.h"
#include "pc/machine.h"
#include "pc/sound/dma_controller.h"
#include "tests/sound/audio_capture.h"

namespace {

namespace dma = hardware::dma8237;
namespace dsp = hardware::dsp;
namespace pic = hardware::pic;
constexpr uint32_t page = platform::Machine::dmaPageAddress;
constexpr uint16_t base = 0x220;
constexpr unsigned cardIrq = 7;
constexpr uint8_t cardRequest = pic::maskBit(cardIrq);

// Memory to the card, once or again from the start at the terminal count; or toward memory.
constexpr uint8_t modeWord(bool autoInit, dma::Transfer transfer = dma::Transfer::read) {
    return dma::ModeWord{
        .channel = 1, .transfer = transfer, .autoInit = autoInit, .mode = dma::Mode::single}
        .encode();
}

// Channel 1 over `length` bytes from `start` (the DMA page unless given), in the given mode.
void programChannel1(platform::Machine& machine, uint16_t length, uint8_t mode,
                     uint32_t start = page) {
    // The channel stays masked until the last write, so that no transfer can run on a half-written
    // address or count.
    machine.out8(dma::singleMaskPort, dma::SingleMask{.channel = 1, .masked = true}.encode());
    // Address and count take two bytes each through one port. Clearing the flip-flop makes the
    // next byte the low one; the value written does not matter.
    machine.out8(dma::clearFlipFlopPort, 0x00);
    machine.out8(dma::pagePorts[1], static_cast<uint8_t>(start >> 16));
    machine.out8(dma::addressPort(1), static_cast<uint8_t>(start));
    machine.out8(dma::addressPort(1), static_cast<uint8_t>(start >> 8));
    // The count register holds the number of transfers less one, so 16 bytes are programmed as
    // 000Fh.
    machine.out8(dma::countPort(1), static_cast<uint8_t>(length - 1));
    machine.out8(dma::countPort(1), static_cast<uint8_t>((length - 1) >> 8));
    machine.out8(dma::modePort, mode);
    machine.out8(dma::singleMaskPort, dma::SingleMask{.channel = 1, .masked = false}.encode());
}

TEST(DmaController, AutoInitialisationWrapsAndSingleModeMasksAtTheTerminalCount) {
    struct Case {
        uint8_t mode;
        bool wraps;
    };
    for (const Case c : {Case{modeWord(true), true}, Case{modeWord(false), false}}) {
        SCOPED_TRACE(c.mode);
        platform::Machine machine;
        platform::DmaController controller(machine);
        for (int i = 0; i < 4; ++i) {
            machine.conventionalMemory()[page + i] = static_cast<uint8_t>(0x10 + i);
        }
        programChannel1(machine, 4, c.mode);
        std::vector<int> read;
        // Six reads of a four-byte buffer: the last two tell the modes apart, by starting over or
        // by giving nothing.
        for (int i = 0; i < 6; ++i) {
            const std::optional<uint8_t> value = controller.read(1);
            // -1 stands for no byte, as it cannot be mistaken for a value from 0 to 255.
            read.push_back(value ? *value : -1);
        }
        const std::vector<int> expected = c.wraps
                                              ? std::vector<int>{0x10, 0x11, 0x12, 0x13, 0x10, 0x11}
                                              : std::vector<int>{0x10, 0x11, 0x12, 0x13, -1, -1};
        EXPECT_EQ(read, expected);
        // The terminal count is reported in both modes, whether the channel wraps or masks itself.
        EXPECT_EQ(machine.in8(dma::statusPort) & dma::terminalCountBit(1),
                  dma::terminalCountBit(1));
        EXPECT_EQ(machine.in8(dma::statusPort) & dma::terminalCountBit(1),
                  0);  // cleared by the read
        // The current address reads back low byte first after a flip-flop clear.
        machine.out8(dma::clearFlipFlopPort, 0);
        const unsigned low = machine.in8(dma::addressPort(1));
        const unsigned high = machine.in8(dma::addressPort(1));
        EXPECT_EQ(low | high << 8, c.wraps ? (page + 2) & 0xFFFF : (page + 4) & 0xFFFF);
    }
    // A masked channel or a transfer toward memory gives the card nothing.
    platform::Machine machine;
    platform::DmaController controller(machine);
    // Channel 1 is unmasked here but has the wrong direction; channel 2 was not programmed and is
    // still masked from power-up.
    programChannel1(machine, 4, modeWord(true, dma::Transfer::write));
    EXPECT_FALSE(controller.read(1));
    EXPECT_FALSE(controller.read(2));
}

// Reads of many bytes at once against as many single reads: the same bytes, the same stop at a
// terminal count in single mode, the same registers after; also where the address wraps at the
// top of its 64 KB page.
TEST(DmaController, ReadsOfManyBytesMatchSingleReads) {
    struct State {
        std::vector<int> bytes;
        unsigned address;
        unsigned count;
        uint8_t status;
    };
    // A chunk of 0 selects the single-byte read and gives the reference. Each run builds its own
    // machine, so no register state passes from one run to the next.
    const auto run = [](uint8_t mode, uint16_t length, uint32_t chunk, uint32_t start) {
        platform::Machine machine;
        platform::DmaController controller(machine);
        for (uint32_t i = 0; i < 0x10000; ++i) {
            machine.conventionalMemory()[page + i] = static_cast<uint8_t>(i * 7 + 3);
        }
        programChannel1(machine, length, mode, start);
        State state;
        // With length 300 this covers two full passes and 100 bytes of a third.
        while (state.bytes.size() < 700) {
            if (chunk == 0) {
                const std::optional<uint8_t> value = controller.read(1);
                state.bytes.push_back(value ? *value : -1);
                continue;
            }
            uint8_t out[128];
            // The last request is cut so that runs end at exactly 700 entries. With chunk 3, 233
            // calls give 699 and the last one asks for 1.
            const uint32_t asked = std::min<uint32_t>(chunk, 700 - state.bytes.size());
            const uint32_t read = controller.read(1, out, asked);
            state.bytes.insert(state.bytes.end(), out, out + read);
            // The shortfall is filled with -1, as the single reads record it. It also lets the
            // loop end once the channel is masked and `read` stays 0.
            state.bytes.insert(state.bytes.end(), asked - read, -1);
        }
        // One clear serves all four reads: the flip-flop toggles with each byte, so after the
        // address it is back at the low byte for the count.
        machine.out8(dma::clearFlipFlopPort, 0);
        state.address = machine.in8(dma::addressPort(1));
        state.address |= machine.in8(dma::addressPort(1)) << 8;
        state.count = machine.in8(dma::countPort(1));
        state.count |= machine.in8(dma::countPort(1)) << 8;
        state.status = machine.in8(dma::statusPort);
        return state;
    };
    // The second start is 128 bytes below the end of the filled 64 KB, so the length of 300 runs
    // past it in mid-buffer.
    for (const uint32_t start : {page, page + 0xFF80}) {
        for (const bool autoInit : {true, false}) {
            for (const uint16_t length : {1, 4, 300}) {
                const State single = run(modeWord(autoInit), length, 0, start);
                // 100 divides 300, so calls end right on the terminal count, while 7 does not and
                // crosses it in mid-call. With lengths 1 and 4, a chunk of 100 meets many terminal
                // counts in one call.
                for (const uint32_t chunk : {1u, 3u, 7u, 100u}) {
                    SCOPED_TRACE(testing::Message() << "start " << start << " auto " << autoInit
                                                    << " length " << length << " chunk " << chunk);
                    const State many = run(modeWord(autoInit), length, chunk, start);
                    EXPECT_EQ(many.bytes, single.bytes);
                    EXPECT_EQ(many.address, single.address);
                    EXPECT_EQ(many.count, single.count);
                    EXPECT_EQ(many.status, single.status);
                }
            }
        }
    }
}

// The constructor leaves a card ready to play: buffer filled, channel 1 auto-initialising over 16
// bytes, DSP reset, rate set and speaker on. A test then needs just block() to start sound, and
// 16-byte blocks begin at 90h again without new DMA programming.
class Dsp : public testing::Test {
  protected:
    Dsp() {
        machine.audio().addSink(capture);
        for (uint32_t i = 0; i < 16; ++i) {
            // The bytes 90h to 9Fh are all distinct and differ from the silence value 80h, so the
            // capture shows which byte was played.
            machine.conventionalMemory()[page + i] = static_cast<uint8_t>(0x90 + i);
        }
        programChannel1(machine, 16, modeWord(true));
        machine.out8(base + dsp::resetPort, 1);
        machine.out8(base + dsp::resetPort, 0);
        while ((machine.in8(base + dsp::readStatusPort) & dsp::statusBit) == 0) {
        }
        EXPECT_EQ(machine.in8(base + dsp::readDataPort), dsp::resetAnswer);
        write(dsp::setTimeConstant);
        // The time constant counts whole microseconds: 1000000 / 22222 = 45, hence the 45'000 ns
        // per sample in the tests.
        write(dsp::timeConstant(22222));
        write(dsp::speakerOn);
    }
    void write(uint8_t value) { machine.out8(base + dsp::writePort, value); }
    // Playback runs ahead in steps; any access to the card brings it up to the present.
    void look() { machine.in8(base + dsp::writePort); }
    // Reading this port clears the card's interrupt, as a handler has to do.
    void acknowledge() { machine.in8(base + dsp::readStatusPort); }
    // The DSP takes the length less one, low byte first: 16 is sent as 0F 00.
    void block(uint16_t length) {
        write(dsp::singleCycleOutput8);
        write(static_cast<uint8_t>(length - 1));
        write(static_cast<uint8_t>((length - 1) >> 8));
    }
    // Gives 80h while the card's request waits in the master controller and 0 once it has been
    // taken.
    uint8_t cardRequested() { return machine.interruptController().requests(0) & cardRequest; }

    // Members are built in this order, and it matters: the controller needs the machine, and the
    // card needs both.
    platform::Machine machine;
    platform::DmaController controller{machine};
    platform::SoundBlaster card{machine, controller, base, cardIrq, 1};
    soundtest::AudioCapture capture;
};

TEST_F(Dsp, PlaysABlockAt45MicrosecondsASampleThenInterrupts) {
    const uint64_t start = machine.now();
    block(16);
    // One nanosecond before the sixteenth sample period ends, so 15 samples are due and the
    // interrupt is not.
    machine.advanceTo(start + 16 * 45'000 - 1);
    look();
    EXPECT_EQ(capture.bytes.size(), 15u);
    EXPECT_EQ(cardRequested(), 0);
    // No look() is needed now: reaching the block's end must itself deliver the last byte and
    // raise the request.
    machine.advanceTo(start + 16 * 45'000);
    ASSERT_EQ(capture.bytes.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(capture.bytes[i], 0x90 + i);
    }
    EXPECT_EQ(cardRequested(), cardRequest);
    EXPECT_EQ(capture.formats.back(), (platform::AudioFormat{22222, 1, 8}));
    // Single-cycle: nothing more until the next command.
    machine.advanceTo(start + 40 * 45'000);
    EXPECT_EQ(capture.bytes.size(), 16u);
    EXPECT_EQ(card.underrunSamples(), 0u);
}

TEST_F(Dsp, ALateRestartHoldsTheLastValueForTheMissedSamples) {
    const uint64_t start = machine.now();
    block(16);
    machine.advanceTo(start + 26 * 45'000);  // ten sample periods after the block's end
    block(16);
    // The restart comes 26 - 16 = 10 periods late. Those samples are filled with 9Fh, the last
    // byte of the block, which makes 16 + 10 + 16 = 42 in all.
    EXPECT_EQ(card.underrunSamples(), 10u);
    machine.advanceTo(start + 42 * 45'000);
    ASSERT_EQ(capture.bytes.size(), 42u);
    for (uint32_t i = 16; i < 26; ++i) {
        EXPECT_EQ(capture.bytes[i], 0x9F);
    }
    EXPECT_EQ(capture.bytes[26], 0x90);  // auto-initialised back to the buffer's start

    // A block started long after the last one is a new start, not an underrun.
    machine.advanceTo(machine.now() + 2'000'000'000);
    block(16);
    machine.advanceTo(machine.now() + 16 * 45'000);
    look();
    // The long pause adds neither underruns nor filler: 42 + 16 = 58.
    EXPECT_EQ(card.underrunSamples(), 10u);
    EXPECT_EQ(capture.bytes.size(), 58u);
}

TEST_F(Dsp, AnUnacknowledgedInterruptRaisesNoSecondRequest) {
    struct Case {
        bool acknowledge;
        uint8_t secondRequest;
    };
    for (const Case c : {Case{true, cardRequest}, Case{false, 0x00}}) {
        SCOPED_TRACE(c.acknowledge);
        const uint64_t start = machine.now();
        block(16);
        machine.advanceTo(start + 16 * 45'000);
        ASSERT_EQ(cardRequested(), cardRequest);
        // The processor takes the interrupt (the request moves into service) and ends it.
        uint8_t vector = 0;
        unsigned line = 0;
        // Taking the interrupt clears the request bit, so a bit seen later must come from the
        // second block.
        ASSERT_TRUE(machine.interruptController().acknowledge(vector, line));
        machine.out8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
        if (c.acknowledge) {
            acknowledge();
        }
        block(16);
        machine.advanceTo(start + 32 * 45'000);
        look();
        EXPECT_EQ(cardRequested(), c.secondRequest);
        // Releases the card's line in both cases, so that the next pass can raise it again.
        acknowledge();
        // A second request is still waiting in the controller and would satisfy the next pass's
        // first check too early, so it is taken and ended here.
        if (c.secondRequest != 0) {
            machine.interruptController().acknowledge(vector, line);
            machine.out8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
        }
    }
}

TEST_F(Dsp, HaltStopsTheTransferAndSpeakerOffSilencesIt) {
    const uint64_t start = machine.now();
    block(16);
    machine.advanceTo(start + 4 * 45'000);
    write(dsp::haltDma);
    machine.advanceTo(start + 20 * 45'000);
    // Four periods before the halt give four bytes; the sixteen after it add none.
    EXPECT_EQ(capture.bytes.size(), 4u);
    write(dsp::speakerOff);
    write(dsp::continueDma);
    // The transfer resumes where it stopped, but with the speaker off the two further samples come
    // out as 80h instead of 94h and 95h.
    machine.advanceTo(machine.now() + 2 * 45'000);
    look();
    ASSERT_EQ(capture.bytes.size(), 6u);
    EXPECT_EQ(capture.bytes[4], 0x80);
}

}  // namespace
