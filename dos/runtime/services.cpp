// The interface's services (int E0h..E7h) as the show calls them, and its C++ interrupt handlers
// on the hardware vectors through small assembly thunks (interrupt_thunks.asm).
#include "pmi/services.h"
#ifdef INTRO_FRAME_COUNTS
#include "dos/runtime/frame_counts.h"
#endif
#include "dos/runtime/interface.h"

// The thunks: thunk k serves vector F0h + k, saves the registers, loads the program's data
// selectors and calls interruptHandlers[k], then returns with IRETD.
extern "C" pmi::InterruptHandler interruptHandlers[16];
extern "C" char interruptThunks[];
inline constexpr uint32_t interruptThunkSize = 8;  // bytes per thunk (interrupt_thunks.asm)

namespace pmi {

namespace {

constexpr int hardwareVectors = 16;

struct FarPointer {
    uint32_t offset;
    uint16_t selector;
};

// The gate that a hardware vector held when the show first took it over (the interface's
// default handler or one a caller installed), restored by handing back its token.
FarPointer foreignGates[hardwareVectors];

struct Gate {
    uint32_t offset;
    uint16_t selector;
};

Gate readGate(uint8_t vector) {
    uint32_t eax = vector;
    uint32_t ebx;
    uint32_t edx;
    asm volatile("int $0xE2" : "+a"(eax), "=b"(ebx), "=d"(edx) : : "memory", "cc");
    return Gate{edx, static_cast<uint16_t>(ebx)};
}

void writeGate(uint8_t vector, Gate gate) {
    asm volatile("int $0xE1"
                 :
                 : "a"(uint32_t{vector}), "b"(uint32_t{gate.selector}), "d"(gate.offset)
                 : "memory", "cc");
}

uint32_t thunkOffset(int index) {
    return reinterpret_cast<uint32_t>(interruptThunks) + interruptThunkSize * index;
}

// A stand-in handler for a gate that is not one of the show's: getVector returns it, setVector
// takes it to mean "put that gate back". Called like a handler, it runs the foreign gate (a far
// call with the flags pushed, which its IRETD returns from).
template <int index>
void foreignGate() {
    asm volatile("pushfl\n\tlcall *%0" : : "m"(foreignGates[index]) : "memory", "cc");
}

const InterruptHandler foreignTokens[hardwareVectors] = {
    foreignGate<0>,  foreignGate<1>,  foreignGate<2>,  foreignGate<3>,
    foreignGate<4>,  foreignGate<5>,  foreignGate<6>,  foreignGate<7>,
    foreignGate<8>,  foreignGate<9>,  foreignGate<10>, foreignGate<11>,
    foreignGate<12>, foreignGate<13>, foreignGate<14>, foreignGate<15>,
};

bool isHardwareVector(uint8_t vector) {
    return vector >= masterIrqVector;
}

}  // namespace

// Only the hardware vectors F0h..FFh take C++ handlers (they are the only ones the show sets).
void setVector(uint8_t vector, InterruptHandler handler) {
    if (!isHardwareVector(vector)) {
        return;
    }
    const int index = vector - masterIrqVector;
    if (handler == foreignTokens[index]) {
        writeGate(vector, Gate{foreignGates[index].offset, foreignGates[index].selector});
        return;
    }
    interruptHandlers[index] = handler;
    writeGate(vector, Gate{thunkOffset(index), dos::codeSelector});
}

InterruptHandler getVector(uint8_t vector) {
    if (!isHardwareVector(vector)) {
        return nullptr;
    }
    const int index = vector - masterIrqVector;
    const Gate gate = readGate(vector);
    if (gate.selector == dos::codeSelector && gate.offset == thunkOffset(index)) {
        return interruptHandlers[index];
    }
    foreignGates[index] = FarPointer{gate.offset, gate.selector};
    return foreignTokens[index];
}

Information information() {
    uint32_t eax, ebx, ecx, edx, esi, edi;
    asm volatile("int $0xE3"
                 : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx), "=S"(esi), "=D"(edi)
                 :
                 : "memory", "cc");
    return Information{static_cast<uint16_t>(eax), ebx, ecx, esi, edi, edx};
}

uint8_t* dataSpace() {
    return dos::linearPointer(information().dataSpaceLinearBase);
}

DmaPage dmaPage() {
    uint32_t esi, edi;
    asm volatile("int $0xE5" : "=S"(esi), "=D"(edi) : : "memory", "cc");
    return DmaPage{esi, edi};
}

// E0h function 2 with the interface's real-mode segment and the exit's offset.
void leaveProtectedMode(ExitEntry entry) {
#ifdef INTRO_FRAME_COUNTS
    if (entry == ExitEntry::farewell) {
        dos::printFrameCounts();
    }
#endif
    const uint16_t segment = dos::startupRecord.interfaceSegment;
    const uint16_t offset = entry == ExitEntry::farewell ? dos::farewellEntry : dos::plainExitEntry;
    asm volatile("pushw %w0\n\tpushw %w1\n\tpushw $2\n\tint $0xE0"
                 :
                 : "r"(segment), "r"(offset)
                 : "memory");
    __builtin_unreachable();
}

}  // namespace pmi
