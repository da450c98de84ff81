// The seam on the PC itself: IN/OUT, CLI/STI, and DOS and the video BIOS through the
// interface's reflection of software interrupts.
#include "dos/runtime/interface.h"
#include "hardware/pic.h"
#include "hardware/vga.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#ifdef INTRO_FRAME_COUNTS
#include "dos/runtime/frame_counts.h"
#endif
#ifdef INTRO_PICTURE_HOLD
#include "dos/runtime/picture_hold.h"
#endif

namespace platform {

// Every port access is also a compiler barrier: no memory access moves across it, as no
// device access does on the emulated PC.
uint8_t inPort8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
#ifdef INTRO_FRAME_COUNTS
    if (port == hardware::vga::inputStatusPort) {
        dos::countRetrace(value);
    }
#endif
#ifdef INTRO_PICTURE_HOLD
    if (port == hardware::vga::inputStatusPort) {
        dos::holdRetrace(value);
    }
#endif
    return value;
}
uint16_t inPort16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}
void outPort8(uint16_t port, uint8_t value) {
#ifdef INTRO_PICTURE_HOLD
    if (port == hardware::pic::masterDataPort) {
        value = dos::holdMask(value);
    }
#endif
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
void outPort16(uint16_t port, uint16_t value) {
    asm volatile("outw %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
void outPort8Block(uint16_t port, const uint8_t* values, uint32_t count) {
    asm volatile("rep outsb" : "+S"(values), "+c"(count) : "d"(port) : "memory");
}

void disableInterrupts() {
    asm volatile("cli" : : : "memory");
}
void enableInterrupts() {
    asm volatile("sti" : : : "memory");
}
bool interruptsEnabled() {
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags) : : "memory");
    return (flags & 0x200) != 0;
}

// In real mode DS is the image's segment, so DX is the text's offset in the image: the texts
// lie in its first 64 KB (the linker script checks it).
void dosPrintString(const char* text) {
#ifdef INTRO_FRAME_COUNTS
    dos::noteStart();
#endif
    uint32_t eax = 0x0900;
    asm volatile("int $0x21" : "+a"(eax) : "d"(text) : "memory", "cc");
}

void dosPrintCharacter(char character) {
    uint32_t eax = 0x0200;
    asm volatile("int $0x21" : "+a"(eax) : "d"(static_cast<uint8_t>(character)) : "memory", "cc");
}

uint16_t dosProgramSegmentPrefix() {
    uint32_t eax = 0x6200;
    uint32_t ebx;
    asm volatile("int $0x21" : "+a"(eax), "=b"(ebx) : : "memory", "cc");
    return static_cast<uint16_t>(ebx);
}

// A video BIOS may change any register of the real-mode view but SS:SP.
void biosSetVideoMode(uint8_t mode) {
    uint32_t eax = mode;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(eax)
                 :
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}

// Low memory through the image's own 4 GB selectors (dos::linearPointer).
// A whole number of double words (the frame's 64,000 bytes) moves by double words.
void copyToLowMemory(uint32_t linear, const void* from, uint32_t bytes) {
    void* to = dos::linearPointer(linear);
    if (bytes % 4 != 0) {
        __builtin_memcpy(to, from, bytes);
        return;
    }
    uint32_t words = bytes / 4;
    asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
}
void copyFromLowMemory(void* to, uint32_t linear, uint32_t bytes) {
    __builtin_memcpy(to, dos::linearPointer(linear), bytes);
}
void fillLowMemory(uint32_t linear, uint8_t value, uint32_t bytes) {
    __builtin_memset(dos::linearPointer(linear), value, bytes);
}

}  // namespace platform
