// The interface's services on the emulated PC.
#include "pmi/services.h"

#include "pc/machine.h"
#include "pmi/messages.h"

namespace pmi {

namespace {

constexpr uint32_t dataSpaceBase = 0x100000;  // extended memory from 1 MB, as the raw host
constexpr uint32_t flagAlwaysSet = 1 << 2;
constexpr uint32_t flagDmaPage = 1 << 3;
constexpr uint32_t flagDescriptorFree = 1 << 4;
// A value of 2 in the two-bit processor field, bits 5..6, so it adds 40h to the flags.
constexpr uint32_t processorLater = 2 << 5;
constexpr uint32_t flagFpu = 1 << 7;

}  // namespace

// Replaces whatever installDefaultHandlers put on the vector; a new handler on F1h is what makes
// keyboardHandlerInstalled true.
void setVector(uint8_t vector, InterruptHandler handler) {
    platform::Machine::current().setVector(vector, handler);
}

InterruptHandler getVector(uint8_t vector) {
    return platform::Machine::current().getVector(vector);
}

Information information() {
    const uint32_t size = platform::Machine::current().dataSpaceSize();
    // The values follow the field order of Information; swapping two of the 32-bit ones would
    // still compile. The flags come to DCh, with host bits 0..1 clear.
    return Information{
        0x2274,
        dataSpaceBase,
        size == 0 ? 0 : size - 1,  // an empty data space reports limit 0, as an empty block
        16,
        platform::Machine::pageTablesAddress,
        flagAlwaysSet | flagDmaPage | flagDescriptorFree | processorLater | flagFpu,
    };
}

uint8_t* dataSpace() {
    return platform::Machine::current().dataSpace();
}

DmaPage dmaPage() {
    return DmaPage{platform::Machine::dmaPageAddress, platform::Machine::dmaPageAddress};
}

void leaveProtectedMode(ExitEntry entry) {
    platform::Machine& machine = platform::Machine::current();
    // This branch relies on end never returning: otherwise control would fall through to the plain
    // exit's code 1.
    if (entry == ExitEntry::farewell) {
        machine.console().write(farewellLine, sizeof farewellLine - 1);
        machine.end(0);
    }
    machine.end(1);
}

}  // namespace pmi
