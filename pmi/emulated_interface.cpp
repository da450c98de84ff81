// The banner, the default handlers and the exception report on the emulated PC.
#include "pmi/emulated_interface.h"

#include <array>
#include <cstring>
#include <utility>

#include "hardware/pic.h"
#include "pmi/messages.h"
#include "pmi/services.h"

namespace pmi {

namespace {

// The default handlers of the hardware lines acknowledge their controller(s) and return.
template <unsigned Line>
void defaultIrqHandler() {
    platform::Machine& machine = platform::Machine::current();
    if (Line >= 8) {
        machine.out8(hardware::pic::slaveCommandPort, hardware::pic::nonSpecificEndOfInterrupt);
    }
    machine.out8(hardware::pic::masterCommandPort, hardware::pic::nonSpecificEndOfInterrupt);
}

// Vectors 00h..0Fh: the processor exceptions end the program with the report.
template <unsigned Vector>
void exceptionHandler() {
    reportException(
        Vector, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0))));
}

template <unsigned... I>
constexpr std::array<InterruptHandler, sizeof...(I)> irqHandlers(
    std::integer_sequence<unsigned, I...>) {
    return {&defaultIrqHandler<I>...};
}
template <unsigned... I>
constexpr std::array<InterruptHandler, sizeof...(I)> exceptionHandlers(
    std::integer_sequence<unsigned, I...>) {
    return {&exceptionHandler<I>...};
}
constexpr auto defaultIrq = irqHandlers(std::make_integer_sequence<unsigned, 16>());
constexpr auto defaultException = exceptionHandlers(std::make_integer_sequence<unsigned, 16>());

}  // namespace

int run(platform::Machine& machine, void (*entry)()) {
    return machine.run([&] {
        installDefaultHandlers(machine);
        machine.console().write(bannerLine, sizeof bannerLine - 1);
        entry();  // an entry that returns ends like DOS function 4Ch with 0
    });
}

void installDefaultHandlers(platform::Machine& machine) {
    for (unsigned n = 0; n < 16; ++n) {
        machine.setVector(static_cast<uint8_t>(n), defaultException[n]);
        machine.setVector(static_cast<uint8_t>(masterIrqVector + n), defaultIrq[n]);
    }
    machine.setFaultHandler(reportException);
}

bool keyboardHandlerInstalled(const platform::Machine& machine) {
    return machine.getVector(masterIrqVector + 1) != defaultIrq[1];
}

void reportException(uint8_t vector, uint32_t eip) {
    // A fixed buffer: the run ends by a jump, so nothing here may need destroying.
    static const char hex[] = "0123456789ABCDEF";
    char text[] =
        "!! PMODE ERROR : UNEXPECTED INTERRUPT #? AT 0008:???????? - EXECUTION ABORTED !!";
    char* digit = std::strchr(text, '?');
    *digit = hex[vector & 15];
    char* address = std::strchr(digit + 1, '?');
    for (int i = 0; i < 8; ++i) {
        address[i] = hex[(eip >> (28 - 4 * i)) & 15];
    }
    platform::Machine& machine = platform::Machine::current();
    machine.setInterruptFlag(false);
    machine.setVideoMode(0x03);
    machine.console().write(text, sizeof text - 1);
    machine.end(platform::Machine::faultExitCode);
}

}  // namespace pmi
