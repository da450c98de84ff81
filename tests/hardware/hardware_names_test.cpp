// The chips' names against the chips' own numbers. The show's drivers, the emulated PC and the
// other tests all write these names, so a wrong number in a header would pass unseen there;
// here every port, register and bit is checked once against the chip's documentation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hardware/dma8237.h"
#include "hardware/dsp.h"
#include "hardware/gf1.h"
#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "hardware/vga.h"

namespace {

// Sets the constants and bit-field helpers of the hardware headers against numbers written out
// here as literals. The literals must stay literals: taken from the headers, they would only be
// compared with themselves. Two tests pass tables of ports, registers, commands and computed
// values to one shared checking loop, and the third decodes and encodes whole bytes field by
// field. The tests share no state and can run in any order.
struct Number {
    const char* name;
    unsigned value;
    unsigned documented;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong entry. The name
// is added because the macro itself would print only the two numbers.
void expectDocumented(const std::vector<Number>& numbers) {
    for (const Number& n : numbers) {
        EXPECT_EQ(n.value, n.documented) << n.name;
    }
}

// The dsp and gf1 numbers are offsets from the card's base port, while the others are full port
// addresses. With a base of 220h, the DSP reset port is 226h and the GF1 voice select port is
// 322h.
TEST(HardwareNames, PortsAreTheChipsOwn) {
    namespace dma = hardware::dma8237;
    namespace dsp = hardware::dsp;
    namespace gf1 = hardware::gf1;
    // DMA address and count ports alternate, at twice the channel and one above it: channel 3 has
    // 6 and 7. The page ports follow no such rule, so all four are listed.
    expectDocumented({
        {"pic master command", hardware::pic::masterCommandPort, 0x20},
        {"pic master data", hardware::pic::masterDataPort, 0x21},
        {"pic slave command", hardware::pic::slaveCommandPort, 0xA0},
        {"pic slave data", hardware::pic::slaveDataPort, 0xA1},
        {"pit channel 0", hardware::pit::channel0Port, 0x40},
        {"pit control", hardware::pit::controlPort, 0x43},
        {"keyboard data", hardware::keyboard::dataPort, 0x60},
        {"keyboard status", hardware::keyboard::statusPort, 0x64},
        {"vga pixel mask", hardware::vga::dacPixelMaskPort, 0x3C6},
        {"vga read index", hardware::vga::dacReadIndexPort, 0x3C7},
        {"vga write index", hardware::vga::dacWriteIndexPort, 0x3C8},
        {"vga dac data", hardware::vga::dacDataPort, 0x3C9},
        {"vga input status", hardware::vga::inputStatusPort, 0x3DA},
        {"dma address 0", dma::addressPort(0), 0x00},
        {"dma count 0", dma::countPort(0), 0x01},
        {"dma address 1", dma::addressPort(1), 0x02},
        {"dma count 1", dma::countPort(1), 0x03},
        {"dma address 3", dma::addressPort(3), 0x06},
        {"dma count 3", dma::countPort(3), 0x07},
        {"dma status", dma::statusPort, 0x08},
        {"dma single mask", dma::singleMaskPort, 0x0A},
        {"dma mode", dma::modePort, 0x0B},
        {"dma flip-flop", dma::clearFlipFlopPort, 0x0C},
        {"dma master clear", dma::masterClearPort, 0x0D},
        {"dma clear masks", dma::clearMasksPort, 0x0E},
        {"dma write masks", dma::writeMasksPort, 0x0F},
        {"dma page 0", dma::pagePorts[0], 0x87},
        {"dma page 1", dma::pagePorts[1], 0x83},
        {"dma page 2", dma::pagePorts[2], 0x81},
        {"dma page 3", dma::pagePorts[3], 0x82},
        {"dsp reset", dsp::resetPort, 0x06},
        {"dsp read data", dsp::readDataPort, 0x0A},
        {"dsp write", dsp::writePort, 0x0C},
        {"dsp read status", dsp::readStatusPort, 0x0E},
        {"gf1 mix control", gf1::mixControlPort, 0x000},
        {"gf1 interrupt status", gf1::interruptStatusPort, 0x006},
        {"gf1 voice select", gf1::voiceSelectPort, 0x102},
        {"gf1 register select", gf1::registerSelectPort, 0x103},
        {"gf1 data low", gf1::dataLowPort, 0x104},
        {"gf1 data high", gf1::dataHighPort, 0x105},
        {"gf1 dram data", gf1::dramDataPort, 0x107},
        {"gf1 delay", gf1::delayPort, 0x300},
    });
}

TEST(HardwareNames, RegistersCommandsAndCodesAreTheChipsOwn) {
    namespace dsp = hardware::dsp;
    namespace gf1 = hardware::gf1;
    namespace keyboard = hardware::keyboard;
    // The voice count is stored less one under two set top bits: 32 gives 0x1F + 0xC0 = 0xDF, and
    // 14 gives 0x0D + 0xC0 = 0xCD. The DSP time constant is 256 - 1,000,000 / rate: 22,222 Hz
    // gives 256 - 45 = 211 = 0xD3, and back again 1,000,000 / 45 is 22,222. Each MixControl entry
    // sets one field and expects one bit, so it also checks that the unnamed fields add nothing.
    expectDocumented({
        {"gf1 voice control", gf1::voiceControl, 0x00},
        {"gf1 frequency", gf1::frequencyControl, 0x01},
        {"gf1 loop start high", gf1::loopStartHigh, 0x02},
        {"gf1 loop start low", gf1::loopStartLow, 0x03},
        {"gf1 end high", gf1::endHigh, 0x04},
        {"gf1 end low", gf1::endLow, 0x05},
        {"gf1 ramp rate", gf1::rampRate, 0x06},
        {"gf1 ramp start", gf1::rampStart, 0x07},
        {"gf1 ramp end", gf1::rampEnd, 0x08},
        {"gf1 current volume", gf1::currentVolume, 0x09},
        {"gf1 position high", gf1::positionHigh, 0x0A},
        {"gf1 position low", gf1::positionLow, 0x0B},
        {"gf1 pan", gf1::pan, 0x0C},
        {"gf1 volume control", gf1::volumeControl, 0x0D},
        {"gf1 active voices", gf1::activeVoices, 0x0E},
        {"gf1 dma control", gf1::dmaControl, 0x41},
        {"gf1 dram address low", gf1::dramAddressLow, 0x43},
        {"gf1 dram address high", gf1::dramAddressHigh, 0x44},
        {"gf1 timer control", gf1::timerControl, 0x45},
        {"gf1 sampling control", gf1::samplingControl, 0x49},
        {"gf1 reset", gf1::reset, 0x4C},
        {"gf1 interrupt source", gf1::interruptSource, 0x8F},
        {"gf1 read back", gf1::readBack, 0x80},
        {"gf1 centre pan", gf1::centrePan, 7},
        {"gf1 stop voice", gf1::stopVoice, 0x03},
        {"gf1 play once", gf1::playOnce, 0x00},
        {"gf1 play looped", gf1::playLooped, 0x08},
        {"gf1 ramp up", gf1::rampUp, 0x00},
        {"gf1 ramp down", gf1::rampDown, 0x40},
        {"gf1 stop ramp", gf1::stopRamp, 0x03},
        {"gf1 fastest ramp", gf1::fastestRamp, 0x3F},
        {"gf1 hold in reset", gf1::holdInReset, 0x00},
        {"gf1 run without output", gf1::runWithoutOutput, 0x01},
        {"gf1 run with output", gf1::runWithOutput, 0x07},
        {"gf1 32 voices", gf1::activeVoicesValue(32), 0xDF},
        {"gf1 14 voices", gf1::activeVoicesValue(14), 0xCD},
        {"gf1 line input off, output on", gf1::MixControl{.lineInputOff = true}.encode(), 0x01},
        {"gf1 latches on, output on", gf1::MixControl{.latchesOn = true}.encode(), 0x08},
        {"dsp direct output", dsp::directOutput8, 0x10},
        {"dsp single-cycle output", dsp::singleCycleOutput8, 0x14},
        {"dsp time constant", dsp::setTimeConstant, 0x40},
        {"dsp halt", dsp::haltDma, 0xD0},
        {"dsp speaker on", dsp::speakerOn, 0xD1},
        {"dsp speaker off", dsp::speakerOff, 0xD3},
        {"dsp continue", dsp::continueDma, 0xD4},
        {"dsp version", dsp::version, 0xE1},
        {"dsp force interrupt", dsp::forceInterrupt, 0xF2},
        {"dsp status bit", dsp::statusBit, 0x80},
        {"dsp reset answer", dsp::resetAnswer, 0xAA},
        {"dsp 22,222 Hz", dsp::timeConstant(22222), 0xD3},
        {"dsp rate of D3h", dsp::rateOfTimeConstant(0xD3), 22222},
        {"pic end of interrupt", hardware::pic::nonSpecificEndOfInterrupt, 0x20},
        {"pic master icw3", hardware::pic::masterIcw3, 0x04},
        {"pic slave icw3", hardware::pic::slaveIcw3, 0x02},
        {"pic icw4 8086", hardware::pic::icw4Mode8086, 0x01},
        {"pic read irr", hardware::pic::readRequestRegister, 0x0A},
        {"pic read isr", hardware::pic::readInServiceRegister, 0x0B},
        {"pit clock", hardware::pit::inputClockHz, 1'193'182},
        {"keyboard line", keyboard::irqLine, 1},
        {"keyboard release", keyboard::releaseBit, 0x80},
        {"keyboard extended", keyboard::extendedPrefix, 0xE0},
        {"keyboard esc", keyboard::escapeMakeCode, 0x01},
        {"keyboard enter", keyboard::enterMakeCode, 0x1C},
        {"keyboard space", keyboard::spaceMakeCode, 0x39},
        {"vga retrace bit", hardware::vga::verticalRetraceBit, 0x08},
        {"vga mode 13h memory", hardware::vga::mode13hAddress, 0xA0000},
        {"vga mode 13h width", hardware::vga::mode13hWidth, 320},
        {"vga mode 13h height", hardware::vga::mode13hHeight, 200},
        {"vga mode 13h bytes", hardware::vga::mode13hBytes, 64000},
        {"vga dac bytes", hardware::vga::dacBytes, 768},
    });
}

// The words that hold fields, from the bytes the show writes and the chips document.
TEST(HardwareNames, FieldsDecodeFromTheDocumentedBits) {
    namespace pit = hardware::pit;
    // 0x36 is 00 11 011 0 in binary: channel 0, low then high byte, mode 3, binary counting.
    const pit::ControlWord square = pit::ControlWord::decode(0x36);
    EXPECT_EQ(square.channel, 0);
    EXPECT_EQ(square.access, pit::Access::lowThenHigh);
    EXPECT_EQ(square.mode, pit::squareWaveMode);
    EXPECT_FALSE(square.bcd);
    EXPECT_EQ(pit::ControlWord::decode(0x34).mode, pit::rateGeneratorMode);
    // Access bits of 00 make the word a latch command instead of choosing a byte order.
    EXPECT_EQ(pit::ControlWord::decode(0x00).access, pit::Access::latch);
    // Channel 2 gives 0x80, low byte access 0x10 and BCD 0x01. The outer parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((pit::ControlWord{2, pit::Access::lowByte, 0, true}.encode()), 0x91);

    namespace dma = hardware::dma8237;
    // 0x59 is 01 0 1 10 01 in binary: single mode, address counting up, auto-init, read, channel
    // 1. Read means out of memory to the device, as playback needs.
    const dma::ModeWord play = dma::ModeWord::decode(0x59);  // the driver's word on channel 1
    EXPECT_EQ(play.channel, 1);
    EXPECT_EQ(play.transfer, dma::Transfer::read);
    EXPECT_TRUE(play.autoInit);
    EXPECT_FALSE(play.decrement);
    EXPECT_EQ(play.mode, dma::Mode::single);
    // 0x55 differs from 0x59 only in the two transfer bits, 01 instead of 10.
    EXPECT_EQ(dma::ModeWord::decode(0x55).transfer, dma::Transfer::write);
    // 0xA7 starts with 10 for block mode, and the next bit, 0x20, makes the address count down.
    EXPECT_EQ(dma::ModeWord::decode(0xA7).mode, dma::Mode::block);
    EXPECT_TRUE(dma::ModeWord::decode(0xA7).decrement);
    // The mask bit 0x04 is added to channel 3; in the next check it is clear, so 0x01 unmasks
    // channel 1.
    EXPECT_EQ((dma::SingleMask{.channel = 3, .masked = true}.encode()), 0x07);
    EXPECT_FALSE(dma::SingleMask::decode(0x01).masked);
    EXPECT_EQ(dma::terminalCountBit(1), 0x02);
    EXPECT_EQ(dma::terminalCountBit(3), 0x08);

    namespace pic = hardware::pic;
    // These three share the command port and are told apart by bits 4 and 3: 0x11 has bit 4 set,
    // 0x0B has only bit 3 of the two, and 0x20 has neither.
    EXPECT_EQ(pic::commandKind(0x11), pic::CommandKind::icw1);
    EXPECT_EQ(pic::commandKind(0x20), pic::CommandKind::ocw2);
    EXPECT_EQ(pic::commandKind(0x0B), pic::CommandKind::ocw3);
    EXPECT_TRUE(pic::Icw1::decode(0x11).needsIcw4);
    EXPECT_FALSE(pic::Icw1::decode(0x11).single);
    // Only needsIcw4 is named, so encode must add the marker bit 0x10 itself.
    EXPECT_EQ((pic::Icw1{.needsIcw4 = true}.encode()), 0x11);
    EXPECT_EQ((pic::Ocw2{.line = 3, .endOfInterrupt = true, .specific = true}.encode()), 0x63);
    EXPECT_TRUE(pic::Ocw3::decode(0x0B).readInService);
    EXPECT_FALSE(pic::Ocw3::decode(0x0A).readInService);
    EXPECT_EQ(pic::maskBit(11), 0x08);
    EXPECT_TRUE(pic::onSlave(8));
    EXPECT_FALSE(pic::onSlave(7));

    namespace gf1 = hardware::gf1;
    // 0x18 is loop 0x08 plus bidirectional 0x10, with the stop and direction bits clear.
    const gf1::Control bidirectional = gf1::Control::decode(0x18);
    EXPECT_TRUE(bidirectional.loop && bidirectional.bidirectional);
    EXPECT_FALSE(bidirectional.stop || bidirectional.backward);
    // The three fields give 0x04, 0x20 and 0x80, which add up to 0xA4.
    EXPECT_EQ((gf1::Control{.bit2 = true, .irqEnable = true, .irqPending = true}.encode()), 0xA4);
    // The divider sits in the top two bits: 3 << 6 is 0xC0, plus increment 1. In 0x7F those bits
    // are 01, and the six set bits below them belong to the increment.
    EXPECT_EQ((gf1::RampRate{.increment = 1, .divider = 3}.encode()), 0xC1);
    EXPECT_EQ(gf1::RampRate::decode(0x7F).divider, 1);
    // The reverse of activeVoicesValue: the low five bits of 0xCD hold 13, and one more is 14.
    EXPECT_EQ(gf1::activeVoicesCount(0xCD), 14u);
    // 0x05 sets bits 0 and 2 but leaves out bit 1, the DAC enable, so a decoder that mixed up the
    // two enables would fail here.
    EXPECT_TRUE(gf1::Reset::decode(0x05).irqEnable);
    EXPECT_FALSE(gf1::Reset::decode(0x05).dacEnable);
    EXPECT_EQ((gf1::MixControl{.outputOff = true, .micInputOn = true}.encode()), 0x06);

    namespace keyboard = hardware::keyboard;
    // The fields give 0x01, 0x04 and 0x10, which add up to 0x15.
    EXPECT_EQ((keyboard::Status{.outputFull = true, .systemFlag = true, .unlocked = true}.encode()),
              0x15);
    EXPECT_TRUE(keyboard::Status::decode(0x01).outputFull);
    // 0x09 carries both flags at once, 0x01 for the disabled display and 0x08 for the vertical
    // retrace.
    EXPECT_TRUE(hardware::vga::InputStatus::decode(0x09).displayDisabled);
    EXPECT_TRUE(hardware::vga::InputStatus::decode(0x09).verticalRetrace);
}

}  // namespace
