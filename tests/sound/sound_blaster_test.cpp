// The emulated 8237 and SoundBlaster DSP at register level.
#include "pc/sound/sound_blaster.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/interrupt_controller.h"
#include "pc/machine.h"
#include "pc/sound/dma_controller.h"
#include "tests/sound/audio_capture.h"

namespace {

constexpr uint32_t page = platform::Machine::dmaPageAddress;

// Channel 1 over `length` bytes at the DMA page, in the given mode.
void programChannel1(platform::Machine& machine, uint16_t length, uint8_t mode) {
    machine.out8(0x0A, 0x05);
    machine.out8(0x0C, 0x00);
    machine.out8(0x83, static_cast<uint8_t>(page >> 16));
    machine.out8(0x02, static_cast<uint8_t>(page));
    machine.out8(0x02, static_cast<uint8_t>(page >> 8));
    machine.out8(0x03, static_cast<uint8_t>(length - 1));
    machine.out8(0x03, static_cast<uint8_t>((length - 1) >> 8));
    machine.out8(0x0B, mode);
    machine.out8(0x0A, 0x01);
}

TEST(DmaController, AutoInitialisationWrapsAndSingleModeMasksAtTheTerminalCount) {
    struct Case {
        uint8_t mode;
        bool wraps;
    };
    for (const Case c : {Case{0x59, true}, Case{0x49, false}}) {
        SCOPED_TRACE(c.mode);
        platform::Machine machine;
        platform::DmaController dma(machine);
        for (int i = 0; i < 4; ++i) {
            machine.conventionalMemory()[page + i] = static_cast<uint8_t>(0x10 + i);
        }
        programChannel1(machine, 4, c.mode);
        std::vector<int> read;
        for (int i = 0; i < 6; ++i) {
            const std::optional<uint8_t> value = dma.read(1);
            read.push_back(value ? *value : -1);
        }
        const std::vector<int> expected = c.wraps
                                              ? std::vector<int>{0x10, 0x11, 0x12, 0x13, 0x10, 0x11}
                                              : std::vector<int>{0x10, 0x11, 0x12, 0x13, -1, -1};
        EXPECT_EQ(read, expected);
        EXPECT_EQ(machine.in8(0x08) & 0x02, 0x02);  // terminal count of channel 1
        EXPECT_EQ(machine.in8(0x08) & 0x02, 0x00);  // cleared by the read
        // The current address reads back low byte first after a flip-flop clear.
        machine.out8(0x0C, 0);
        const unsigned low = machine.in8(0x02);
        const unsigned high = machine.in8(0x02);
        EXPECT_EQ(low | high << 8, c.wraps ? (page + 2) & 0xFFFF : (page + 4) & 0xFFFF);
    }
    // A masked channel or a transfer toward memory gives the card nothing.
    platform::Machine machine;
    platform::DmaController dma(machine);
    programChannel1(machine, 4, 0x55);
    EXPECT_FALSE(dma.read(1));
    EXPECT_FALSE(dma.read(2));
}

class Dsp : public testing::Test {
  protected:
    Dsp() {
        machine.audio().addSink(capture);
        for (uint32_t i = 0; i < 16; ++i) {
            machine.conventionalMemory()[page + i] = static_cast<uint8_t>(0x90 + i);
        }
        programChannel1(machine, 16, 0x59);
        machine.out8(0x226, 1);
        machine.out8(0x226, 0);
        while ((machine.in8(0x22E) & 0x80) == 0) {
        }
        EXPECT_EQ(machine.in8(0x22A), 0xAA);
        dsp(0x40);
        dsp(0xD3);
        dsp(0xD1);
    }
    void dsp(uint8_t value) { machine.out8(0x22C, value); }
    // Playback runs ahead in steps; any access to the card brings it up to the present.
    void look() { machine.in8(0x22C); }
    void block(uint16_t length) {
        dsp(0x14);
        dsp(static_cast<uint8_t>(length - 1));
        dsp(static_cast<uint8_t>((length - 1) >> 8));
    }

    platform::Machine machine;
    platform::DmaController dma{machine};
    platform::SoundBlaster card{machine, dma, 0x220, 7, 1};
    soundtest::AudioCapture capture;
};

TEST_F(Dsp, PlaysABlockAt45MicrosecondsASampleThenInterrupts) {
    const uint64_t start = machine.now();
    block(16);
    machine.advanceTo(start + 16 * 45'000 - 1);
    look();
    EXPECT_EQ(capture.bytes.size(), 15u);
    EXPECT_EQ(machine.interruptController().requests(0) & 0x80, 0);
    machine.advanceTo(start + 16 * 45'000);
    ASSERT_EQ(capture.bytes.size(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(capture.bytes[i], 0x90 + i);
    }
    EXPECT_EQ(machine.interruptController().requests(0) & 0x80, 0x80);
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
    EXPECT_EQ(card.underrunSamples(), 10u);
    EXPECT_EQ(capture.bytes.size(), 58u);
}

TEST_F(Dsp, AnUnacknowledgedInterruptRaisesNoSecondRequest) {
    struct Case {
        bool acknowledge;
        uint8_t secondRequest;
    };
    for (const Case c : {Case{true, 0x80}, Case{false, 0x00}}) {
        SCOPED_TRACE(c.acknowledge);
        const uint64_t start = machine.now();
        block(16);
        machine.advanceTo(start + 16 * 45'000);
        ASSERT_EQ(machine.interruptController().requests(0) & 0x80, 0x80);
        // The processor takes the interrupt (the request moves into service) and ends it.
        uint8_t vector = 0;
        unsigned line = 0;
        ASSERT_TRUE(machine.interruptController().acknowledge(vector, line));
        machine.out8(0x20, 0x20);
        if (c.acknowledge) {
            machine.in8(0x22E);
        }
        block(16);
        machine.advanceTo(start + 32 * 45'000);
        look();
        EXPECT_EQ(machine.interruptController().requests(0) & 0x80, c.secondRequest);
        machine.in8(0x22E);
        if (c.secondRequest != 0) {
            machine.interruptController().acknowledge(vector, line);
            machine.out8(0x20, 0x20);
        }
    }
}

TEST_F(Dsp, HaltStopsTheTransferAndSpeakerOffSilencesIt) {
    const uint64_t start = machine.now();
    block(16);
    machine.advanceTo(start + 4 * 45'000);
    dsp(0xD0);
    machine.advanceTo(start + 20 * 45'000);
    EXPECT_EQ(capture.bytes.size(), 4u);
    dsp(0xD3);
    dsp(0xD4);
    machine.advanceTo(machine.now() + 2 * 45'000);
    look();
    ASSERT_EQ(capture.bytes.size(), 6u);
    EXPECT_EQ(capture.bytes[4], 0x80);
}

}  // namespace
