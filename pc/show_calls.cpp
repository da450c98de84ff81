// The show-facing calls of ports.h, dos.h, bios.h and memory.h, served by the current machine.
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
void outPort8(uint16_t port, uint8_t value) {
    Machine::current().out8(port, value);
}
void outPort16(uint16_t port, uint16_t value) {
    Machine::current().out16(port, value);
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

uint8_t* conventionalMemory() {
    return Machine::current().conventionalMemory();
}

}  // namespace platform
