// The interface's services, DOS and the BIOS as the show reaches them, and the ways out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "hardware/keyboard.h"
#include "hardware/vga.h"
#include "pc/interrupt_controller.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"

namespace {

using platform::Machine;
using platform::MachineSettings;

// Exercises the protected mode interface, the DOS and BIOS calls and the ways a run can end, from
// the show's side. Small entry functions are handed to a run on a fresh machine, and the tests
// then look at the exit code, the console text and the machine's memory and chips. Other tests
// call the services directly, which act on the machine constructed last. Faults are provoked on
// purpose, to see that they end the run with a report and leave the test process alive.
TEST(InterfaceInformation, ReportsVersionDataSpaceAndFlags) {
    struct Case {
        uint32_t kilobytes;
        uint32_t limit;
    };
    // The limit is the last valid offset, after rounding down to 4 KB pages: 2943 KB becomes 2940
    // KB, and 2940 * 1024 - 1 = 3,010,559. An empty data space reports 0, not a wrapped -1.
    for (const Case c :
         {Case{2944, 3'014'655}, Case{2940, 3'010'559}, Case{3072, 3'145'727},
          Case{15 * 1024, 15 * 1024 * 1024 - 1}, Case{2943, 3'010'559}, Case{0, 0}}) {
        MachineSettings settings;
        settings.dataSpaceKilobytes = c.kilobytes;
        Machine machine(settings);
        const pmi::Information info = pmi::information();
        EXPECT_EQ(info.version, 0x2274);
        EXPECT_EQ(info.dataSpaceLimit, c.limit) << c.kilobytes << " KB (whole 4 KB pages)";
        EXPECT_EQ(info.freeDescriptors, 16u);
        // Raw host, bit 2, a DMA page, a free descriptor, a later processor, an FPU.
        EXPECT_EQ(info.flags, 0x04u | 0x08u | 0x10u | (2u << 5) | 0x80u);
        // With no data space, offset 0 is not there to be written either.
        if (c.kilobytes > 0) {
            // The whole data space is there to be written.
            pmi::dataSpace()[info.dataSpaceLimit] = 1;
        }
    }
}

TEST(InterfaceDmaPage, IsAFourKilobytePageBelowOneMegabyteWithinOneDmaBlock) {
    Machine machine;
    const pmi::DmaPage page = pmi::dmaPage();
    EXPECT_EQ(page.linearAddress, page.physicalAddress);
    EXPECT_EQ(page.physicalAddress % 4096, 0u);
    EXPECT_LE(page.physicalAddress + 4096, 0xA0000u);
    // The first and last byte share the bits above 16, so a transfer over the whole page does not
    // cross a 64 KB boundary.
    EXPECT_EQ(page.physicalAddress >> 16, (page.physicalAddress + 4095) >> 16);
}

TEST(DosProgramSegmentPrefix, LeadsToTheEnvironmentInDosLayout) {
    MachineSettings settings;
    settings.environment = {"ULTRASND=240,1,1,11,5", "not a variable", "", "PATH=C:\\DOS"};
    Machine machine(settings);
    const uint8_t* memory = machine.conventionalMemory();
    // A real-mode segment counts 16-byte paragraphs, hence the factor here and for the environment
    // below.
    const uint8_t* psp = memory + platform::dosProgramSegmentPrefix() * 16u;
    EXPECT_EQ(psp[0], 0xCD);
    // The word at offset 0x2C of the prefix is the segment of the environment.
    const uint16_t environmentSegment = static_cast<uint16_t>(psp[0x2C] | psp[0x2D] << 8);
    const char* environment = reinterpret_cast<const char*>(memory + environmentSegment * 16u);
    // Each variable ends in a zero and another zero ends the list; then come the 16-bit count 1
    // and the program's path. The entry without an equals sign and the empty one are left out,
    // since an empty string would end the list early.
    const char expected[] = "ULTRASND=240,1,1,11,5\0PATH=C:\\DOS\0\0\1\0C:\\INTRO.EXE";
    EXPECT_EQ(std::memcmp(environment, expected, sizeof expected), 0);
}

TEST(DosProgramSegmentPrefix, AnEnvironmentTooLargeForDosKeepsWhatFits) {
    MachineSettings settings;
    settings.environment = {"A=" + std::string(20000, 'a'), "B=" + std::string(20000, 'b'), "C=c"};
    Machine machine(settings);
    const char* environment = reinterpret_cast<const char*>(machine.conventionalMemory() +
                                                            Machine::environmentSegment * 16u);
    // A takes 2 + 20,000 characters and its zero. B is dropped whole rather than cut, and the
    // smaller C, though it comes later, still follows at 20,003.
    EXPECT_EQ(std::strlen(environment), 20002u);
    EXPECT_STREQ(environment + 20003, "C=c");
    // C=c and its zero fill 20,003 to 20,006, so this zero is the one that ends the list.
    EXPECT_EQ(environment[20007], '\0');
}

// DOS strings end at the dollar sign, so the words after it must not show up. The mode changes
// that follow must not remove the text already printed from the console's record.
void farewell() {
    platform::dosPrintString("tail$ not printed");
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    platform::biosSetVideoMode(platform::videoModeText80x25);
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}
void plainExit() {
    platform::dosPrintString("not enough upper memory.. (2944k required)\r\n$");
    pmi::leaveProtectedMode(pmi::ExitEntry::plainExit);
}

TEST(InterfaceExit, FarewellAndPlainExitEndTheRunWithTheirCodes) {
    Machine first;
    EXPECT_EQ(pmi::run(first, farewell), 0);
    EXPECT_EQ(first.console().output(),
              "protected mode interface v2.274\ntail\nand remember: we can do better..\n");
    Machine second;
    EXPECT_EQ(pmi::run(second, plainExit), 1);
    // The carriage return of the printed string does not appear in the recorded output, only the
    // line feed.
    EXPECT_EQ(second.console().output(),
              "protected mode interface v2.274\nnot enough upper memory.. (2944k required)\n");
}

void modeThirteen() {
    // Puts a nonzero byte on screen before the mode is set; without it the test could not tell
    // clearing from memory that was zero already.
    platform::fillLowMemory(platform::videoMemoryAddress, 7, 1);
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
}

TEST(VideoBios, ModeThirteenClearsVideoMemoryAndLoadsTheDefaultPalette) {
    Machine machine;
    // Blackens entry 1 first, so that finding its blue again proves that the mode set reloaded the
    // palette.
    machine.out8(hardware::vga::dacWriteIndexPort, 1);
    for (int i = 0; i < 3; ++i) {
        machine.out8(hardware::vga::dacDataPort, 0);
    }
    EXPECT_EQ(pmi::run(machine, modeThirteen), 0);
    EXPECT_EQ(machine.videoMode(), platform::videoModeGraphics320x200);
    EXPECT_EQ(machine.conventionalMemory()[platform::videoMemoryAddress], 0);
    // Three bytes per entry in the order red, green, blue: 1 * 3 + 2 is the blue of entry 1.
    EXPECT_EQ(machine.vga().dac()[1 * 3 + 2], 42) << "entry 1 is blue again";
    EXPECT_EQ(machine.vga().dac()[31 * 3], 63) << "the grey ramp ends in white";
}

// Handlers that record what the show's interrupt code would see.
int handled = 0;
constexpr uint8_t keyboardVector = pmi::masterIrqVector + hardware::keyboard::irqLine;
// Deliberately sends no end of interrupt, which leaves its line in service after the first call.
void countingHandler() {
    ++handled;
}

TEST(InterfaceVectors, DefaultHandlersAcknowledgeSoTheNextInterruptComes) {
    Machine machine;
    pmi::installDefaultHandlers(machine);  // as a run begins
    // Kept so that the default can be put back at the end.
    const pmi::InterruptHandler keyboardDefault = pmi::getVector(keyboardVector);
    machine.setInterruptFlag(true);
    machine.raiseIrq(hardware::keyboard::irqLine);
    machine.advanceTo(1);
    EXPECT_EQ(machine.interruptController().inService(0), 0) << "acknowledged";
    machine.raiseIrq(12);
    machine.advanceTo(2);
    EXPECT_EQ(machine.interruptController().inService(0), 0);
    EXPECT_EQ(machine.interruptController().inService(1), 0);
    EXPECT_FALSE(pmi::keyboardHandlerInstalled(machine));
    pmi::setVector(keyboardVector, countingHandler);
    EXPECT_TRUE(pmi::keyboardHandlerInstalled(machine));
    EXPECT_EQ(pmi::getVector(keyboardVector), countingHandler);
    // The counter is global and outlives a test, so it starts from zero here.
    handled = 0;
    machine.raiseIrq(1);
    machine.advanceTo(3);
    EXPECT_EQ(handled, 1);
    machine.raiseIrq(1);
    machine.advanceTo(4);
    EXPECT_EQ(handled, 1) << "without its end of interrupt the line stays in service";
    // Putting the default back counts as no handler: the query looks at what the vector holds, not
    // at whether it was ever set.
    pmi::setVector(keyboardVector, keyboardDefault);
    EXPECT_FALSE(pmi::keyboardHandlerInstalled(machine));
}

// A division by zero as the processor raises it (not as the compiler might fold it).
[[gnu::noinline]] void divideByZero() {
#if defined(__x86_64__) || defined(__i386__)
    // Divides 1 by 0: cltd extends eax into edx, so the dividend is well defined and the zero in
    // ecx is the sole cause of the exception.
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::
                     : "eax", "ecx", "edx");
#else
    // Elsewhere the signal that stands for this exception on Linux is raised directly.
    raise(SIGFPE);
#endif
}

void invalidOpcode() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("ud2");
#else
    raise(SIGILL);
#endif
}

TEST(ExceptionReport, ProcessorExceptionsEndTheRunWithTheReportAndCode255) {
    struct Case {
        void (*entry)();
        char digit;
    };
    // The digit is the exception's number in hexadecimal: 0 for a divide error, 6 for an invalid
    // opcode.
    for (const Case c : {Case{divideByZero, '0'}, Case{invalidOpcode, '6'}}) {
        Machine machine;
        EXPECT_EQ(pmi::run(machine, c.entry), 255);
        const std::string output = machine.console().output();
        const std::string prefix =
            std::string("!! PMODE ERROR : UNEXPECTED INTERRUPT #") + c.digit + " AT 0008:";
        const size_t at = output.find(prefix);
        ASSERT_NE(at, std::string::npos) << output;
        // The address depends on the build, so its form is checked, eight upper-case hexadecimal
        // digits, and not its value.
        const std::string eip = output.substr(at + prefix.size(), 8);
        EXPECT_EQ(eip.find_first_not_of("0123456789ABCDEF"), std::string::npos) << eip;
        // Compares up to the end of the output, so nothing may follow the report.
        EXPECT_EQ(output.substr(at + prefix.size() + 8), " - EXECUTION ABORTED !!");
        EXPECT_EQ(machine.videoMode(), 0x03);
        // The machine is usable again afterwards.
        EXPECT_EQ(pmi::run(machine, plainExit), 1);
    }
}

// Low memory is reached by copies within the first megabyte; a range past its end is the show's
// fault, as a selector's limit makes it on DOS.
void copyAcrossTheMegabyte() {
    uint8_t bytes[4] = {1, 2, 3, 4};
    // Ends exactly at the limit and is allowed; the copy two bytes further on reaches past it and
    // faults.
    platform::copyToLowMemory(platform::conventionalMemorySize - 4, bytes, 4);
    platform::copyFromLowMemory(bytes, platform::conventionalMemorySize - 4, 4);
    platform::copyToLowMemory(platform::conventionalMemorySize - 2, bytes, 4);
    platform::dosPrintString("not reached$");
}

TEST(LowMemory, CopiesReachTheFirstMegabyteAndARangeBeyondItIsAFault) {
    Machine machine;
    EXPECT_EQ(pmi::run(machine, copyAcrossTheMegabyte), 255);
    // The first copy left 4 in the last byte. Had the faulting copy written the part that fits, a
    // 2 would stand here, so it must fail before it writes anything.
    EXPECT_EQ(machine.conventionalMemory()[platform::conventionalMemorySize - 1], 4);
    const std::string output = machine.console().output();
    // D is exception 13, the general protection fault that a selector's limit would cause.
    EXPECT_NE(output.find("UNEXPECTED INTERRUPT #D AT"), std::string::npos) << output;
    EXPECT_EQ(output.find("not reached"), std::string::npos);
}

TEST(ExceptionReportDeathTest, TheProcessExitsWith255) {
    // This style runs the test binary anew for the child process, instead of going on in a fork of
    // a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Machine machine;
            std::exit(pmi::run(machine, divideByZero));
        },
        testing::ExitedWithCode(255), "");
}

}  // namespace
