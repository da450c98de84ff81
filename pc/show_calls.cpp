// The show-facing calls of ports.h, dos.h, bios.h and memory.h, served by the current machine.
#include <cstring>

#include "pc/machine.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace platform {

uint8_t inPort8(uint16_t port) {
    return Machine::current().in8(port);
}
uint16_t inPort16(uint16_t port) {
    return Machine::current().in16(port);
}
namespace {

// The first call of all makes the default machine; the common call goes on without a frame.
[[gnu::noinline]] void outPort8ToTheFirstMachine(uint16_t port, uint8_t value) {
    Machine::current().out8(port, value);
}

}  // namespace

void outPort8(uint16_t port, uint8_t value) {
    if (Machine* machine = Machine::currentIfAny()) {
        machine->out8(port, value);
        return;
    }
    outPort8ToTheFirstMachine(port, value);
}
void outPort16(uint16_t port, uint16_t value) {
    Machine::current().out16(port, value);
}
void outPort8Block(uint16_t port, const uint8_t* values, uint32_t count) {
    Machine::current().out8Block(port, values, count);
}

void disableInterrupts() {
    Machine::current().setInterruptFlag(false);
}
void enableInterrupts() {
    Machine::current().setInterruptFlag(true);
}
bool interruptsEnabled() {
    return Machine::current().interruptFlag();
}

void dosPrintString(const char* text) {
    // DS:DX addresses 64 KB: a text without its "$" ends there.
    size_t length = 0;
    while (length < 0x10000 && text[length] != '$') {
        ++length;
    }
    Machine::current().dosWrite(text, length);
}

void dosPrintCharacter(char character) {
    Machine::current().dosWrite(&character, 1);
}

uint16_t dosProgramSegmentPrefix() {
    return Machine::pspSegment;
}

void biosSetVideoMode(uint8_t mode) {
    Machine::current().setVideoMode(mode);
}

namespace {

// Low memory is one array here; a range that would leave it is a fault in the show, reported
// as the general protection fault a selector's limit gives on DOS.
uint8_t* lowMemoryAt(uint32_t linear, uint32_t bytes) {
    constexpr uint8_t generalProtection = 13;
    if (linear > conventionalMemorySize || bytes > conventionalMemorySize - linear) {
        Machine::current().fault(generalProtection, 0);
    }
    return Machine::current().conventionalMemory() + linear;
}

}  // namespace

void copyToLowMemory(uint32_t linear, const void* from, uint32_t bytes) {
    std::memcpy(lowMemoryAt(linear, bytes), from, bytes);
}

void copyFromLowMemory(void* to, uint32_t linear, uint32_t bytes) {
    std::memcpy(to, lowMemoryAt(linear, bytes), bytes);
}

void fillLowMemory(uint32_t linear, uint8_t value, uint32_t bytes) {
    std::memset(lowMemoryAt(linear, bytes), value, bytes);
}

}  // namespace platform
