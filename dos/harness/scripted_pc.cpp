// The scripted PC: the seam's ports, DOS and BIOS calls, low memory and the interface's
// services, with files for what the harness compares.
#include "dos/harness/scripted_pc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data_space.h"
#include "hardware/dsp.h"
#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/vga.h"
#include "intro/clock.h"
#include "intro/screen.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "pmi/messages.h"
#include "pmi/services.h"

namespace {

namespace dsp = hardware::dsp;
namespace pic = hardware::pic;
namespace vga = hardware::vga;
constexpr uint16_t keyboardPort = hardware::keyboard::dataPort;
constexpr uint8_t spaceMake = hardware::keyboard::spaceMakeCode;
constexpr uint8_t escapeMake = hardware::keyboard::escapeMakeCode;
// The port base and interrupt line must agree with the A220 and I7 of the BLASTER text in start().
constexpr uint16_t sbBase = 0x220;
constexpr uint8_t sbIrq = 7;
constexpr uint8_t timerVector = pmi::masterIrqVector;
constexpr uint8_t keyboardVector = pmi::masterIrqVector + hardware::keyboard::irqLine;

// Timer interrupts per retrace: two pictures a second of show time (at 800 Hz), so the whole
// show is some 240 pictures, each part a few dozen.
constexpr int ticksPerRetrace = 401;
// The SoundBlaster's blocks per retrace (a block is 46 ms): a part of the stream, in step.
constexpr int blocksPerRetrace = 4;

// Segments count in 16 bytes: the PSP lies at 10000h and the environment at 11000h, both below the
// DMA page at 20000h.
constexpr uint16_t pspSegment = 0x1000;
constexpr uint32_t environmentSegment = 0x1100;
constexpr uint32_t dmaPageAddress = 0x20000;

std::string outputDirectory;
std::string transcript;
FILE* sbStream = nullptr;
// Indexed directly by linear address, so the PSP, the environment and the DMA page are all offsets
// into it.
alignas(16) uint8_t lowMemory[platform::conventionalMemorySize];
uint8_t* dataSpaceBytes = nullptr;
pmi::InterruptHandler vectors[256];
// Only a record for interruptsEnabled(); call() runs a handler whatever its value.
bool interruptFlag = false;
// Set by the first keyboard read; until then retraces write no pictures and advance no time.
bool titleSeen = false;
bool inRetrace = false;
uint8_t dac[vga::dacBytes];
// A byte offset into dac, not a colour number.
uint32_t dacIndex = 0;
uint8_t masks[2] = {0xFF, 0xFF};

// Fills each vector at the start, so call() needs no test for an empty one.
void defaultHandler() {}

// Any failure ends the run with code 1, so an incomplete output file is not passed over.
void writeFile(const std::string& name, const void* bytes, size_t size) {
    const std::string path = outputDirectory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes, 1, size, file) != size || std::fclose(file) != 0) {
        std::fprintf(stderr, "harness: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Enters the handler with the flag cleared, as an interrupt gate does, and puts the old state back
// afterwards, whatever the handler did to it.
void call(uint8_t vector) {
    const bool flag = interruptFlag;
    interruptFlag = false;
    vectors[vector]();
    interruptFlag = flag;
}

// The picture about to be shown, then the show's time moves on.
void retrace() {
    char name[32];
    // The name is made before the timer calls below, so it carries the tick at which the picture
    // was due and not the one after it.
    std::snprintf(name, sizeof name, "frame-%06u.bin", static_cast<unsigned>(tickCount));
    uint8_t picture[screenBytes + sizeof dac];
    std::memcpy(picture, flatDataSpace, screenBytes);
    std::memcpy(picture + screenBytes, dac, sizeof dac);
    writeFile(name, picture, sizeof picture);
    // The handler runs to its end each time, so time moves only here and does not depend on the
    // host's speed.
    for (int i = 0; i < ticksPerRetrace; ++i) {
        call(timerVector);
    }
    // The handler runs first and the page's first 1024 bytes are saved after it, which adds 4 x
    // 1024 = 4096 bytes to the stream per retrace.
    if (sbStream != nullptr) {
        for (int i = 0; i < blocksPerRetrace; ++i) {
            call(pmi::masterIrqVector + sbIrq);
            std::fwrite(lowMemory + dmaPageAddress, 1, 1024, sbStream);
        }
    }
}

// The first read answers with the space key and every later one with escape. The first also saves
// the data space and, through titleSeen, lets the retraces begin to count.
uint8_t readKeyboard() {
    if (!titleSeen) {
        // The title's wait: the tables are all built now.
        titleSeen = true;
        writeFile("data-space.bin", dataSpaceBytes, region::requiredSize);
        return spaceMake;
    }
    return escapeMake;
}

}  // namespace

namespace harness {

// Must run before runShow(): until then the data space pointer is null and the vectors are empty.
void start(const char* directory, const char* sound) {
    outputDirectory = directory;
    for (pmi::InterruptHandler& vector : vectors) {
        vector = defaultHandler;
    }
    // Zeroed memory makes bytes that the show never writes equal in both builds' data-space.bin.
    dataSpaceBytes = static_cast<uint8_t*>(std::calloc(region::requiredSize, 1));
    // The PSP's word 2Ch leads to the environment.
    lowMemory[pspSegment * 16 + 0x2C] = static_cast<uint8_t>(environmentSegment);
    // The word is stored low byte first: 1100h becomes 00h at 2Ch and 11h at 2Dh.
    lowMemory[pspSegment * 16 + 0x2D] = static_cast<uint8_t>(environmentSegment >> 8);
    std::string environment = "PATH=Z:\\";
    // Each variable ends with a zero. It is appended as a character, since appending the literal
    // "\0" would add nothing.
    environment += '\0';
    if (std::strcmp(sound, "gus") == 0) {
        environment += "ULTRASND=240,3,3,5,5";
        environment += '\0';
    } else if (std::strcmp(sound, "sb") == 0) {
        environment += "BLASTER=A220 I7 D1 H5 T6";
        environment += '\0';
        // The stream stays null for the other cards, which also keeps retrace() from raising the
        // SoundBlaster's interrupt.
        sbStream = std::fopen((outputDirectory + "/sb-stream.bin").c_str(), "wb");
    }
    // An empty string, one more zero, closes the environment block.
    environment += '\0';
    std::memcpy(lowMemory + environmentSegment * 16, environment.data(), environment.size());
}

}  // namespace harness

namespace platform {

uint8_t inPort8(uint16_t port) {
    switch (port) {
        case keyboardPort:
            return readKeyboard();
        case vga::inputStatusPort:
            // Each read flips the bit, so a loop waiting for either state ends within two reads.
            // Every second read starts a retrace, and after the title that one saves a picture and
            // advances the clock.
            inRetrace = !inRetrace;
            if (inRetrace && titleSeen) {
                retrace();
            }
            return vga::InputStatus{.verticalRetrace = inRetrace}.encode();
        case pic::masterDataPort:
            return masks[0];
        case pic::slaveDataPort:
            return masks[1];
        case sbBase + dsp::readDataPort:
            return dsp::resetAnswer;
        case sbBase + dsp::writePort:
            return 0x00;  // never busy
        case sbBase + dsp::readStatusPort:
            return dsp::statusBit;  // a byte is ready
        default:
            // Ports without a device read as all ones, in the gus run too.
            return 0xFF;
    }
}
uint16_t inPort16(uint16_t port) {
    return static_cast<uint16_t>(inPort8(port) | 0xFF00);
}
void outPort8(uint16_t port, uint8_t value) {
    if (port == pic::masterDataPort || port == pic::slaveDataPort) {
        masks[port == pic::slaveDataPort] = value;
    } else if (port == vga::dacWriteIndexPort) {
        // Three bytes per colour: index 16 starts at byte 48.
        dacIndex = value * 3u;
    } else if (port == vga::dacDataPort) {
        dac[dacIndex] = value;
        // Moves on through red, green and blue into the next colour, and from the last byte back
        // to the first, so a whole palette needs the index set once.
        dacIndex = (dacIndex + 1) % sizeof dac;
    }
}
void outPort16(uint16_t port, uint16_t value) {
    // Only the low byte is passed on; the high byte is dropped.
    outPort8(port, static_cast<uint8_t>(value));
}
void outPort8Block(uint16_t port, const uint8_t* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // Goes through outPort8 byte by byte, so a palette sent as a block advances dacIndex as
        // single writes do.
        outPort8(port, values[i]);
    }
}

void disableInterrupts() {
    interruptFlag = false;
}
void enableInterrupts() {
    interruptFlag = true;
}
bool interruptsEnabled() {
    return interruptFlag;
}

void dosPrintString(const char* text) {
    // The "$" ends the text and is not copied; a zero does not stop the loop.
    while (*text != '$') {
        transcript += *text++;
    }
}
void dosPrintCharacter(char character) {
    transcript += character;
}
uint16_t dosProgramSegmentPrefix() {
    return pspSegment;
}
// The mode can be ignored because the pictures are taken from the data space, not from a screen.
void biosSetVideoMode(uint8_t) {}

void copyToLowMemory(uint32_t linear, const void* from, uint32_t bytes) {
    // The range from linear to linear + bytes must lie within conventionalMemorySize, as in the
    // two functions below.
    std::memcpy(lowMemory + linear, from, bytes);
}
void copyFromLowMemory(void* to, uint32_t linear, uint32_t bytes) {
    std::memcpy(to, lowMemory + linear, bytes);
}
void fillLowMemory(uint32_t linear, uint8_t value, uint32_t bytes) {
    std::memset(lowMemory + linear, value, bytes);
}

}  // namespace platform

namespace pmi {

void setVector(uint8_t vector, InterruptHandler handler) {
    vectors[vector] = handler;
}
InterruptHandler getVector(uint8_t vector) {
    return vectors[vector];
}
Information information() {
    // The third value is the last valid offset of the block allocated in start(), so it must
    // follow requiredSize.
    return Information{0x2274, 0x100000, region::requiredSize - 1, 16, 0x10000, 0xFC};
}
uint8_t* dataSpace() {
    return dataSpaceBytes;
}
DmaPage dmaPage() {
    // Both addresses are the same offset into lowMemory, the one from which retrace() saves the
    // mixer's blocks.
    return DmaPage{dmaPageAddress, dmaPageAddress};
}
// Ends the process, so it does not return to the show. The transcript is written only here, and
// the exit code is 0 for the farewell and 1 for the plain exit that reportFatalError takes.
void leaveProtectedMode(ExitEntry entry) {
    if (entry == ExitEntry::farewell) {
        transcript += pmi::farewellLine;
    }
    writeFile("transcript.txt", transcript.data(), transcript.size());
    if (sbStream != nullptr) {
        std::fclose(sbStream);
    }
    std::exit(entry == ExitEntry::farewell ? 0 : 1);
}

}  // namespace pmi
