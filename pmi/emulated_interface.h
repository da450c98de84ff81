// The interface's own part of a run on the emulated PC (pc/), as the real interface plays it
// around the 32-bit program on DOS: its protected-mode entry installs the default handlers and
// the banner has been printed before the program starts; a processor exception ends the program
// with the report. Leaving, with or without the farewell, is leaveProtectedMode (services.cpp).
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pmi {

// Runs entry as the 32-bit program on the machine until it leaves; returns its exit code: 0
// after the farewell or when entry returns, 1 after a plain exit, 255 after the exception
// report, Machine::timeLimitExitCode, or the code of Machine::stop().
int run(platform::Machine& machine, void (*entry)());

// What the protected-mode entry installs (run does it first): the exception report on vectors
// 00h..0Fh, on F0h..FFh handlers that only acknowledge their controllers. A fault that the
// machine sees in the program becomes the report too.
void installDefaultHandlers(platform::Machine& machine);

// True once the program has put a handler of its own on the keyboard vector (IRQ 1).
bool keyboardHandlerInstalled(const platform::Machine& machine);

// The exception report: text mode, "!! PMODE ERROR : UNEXPECTED INTERRUPT #v AT 0008:eip -
// EXECUTION ABORTED !!" without a line end, exit code 255.
[[noreturn]] void reportException(uint8_t vector, uint32_t eip);

}  // namespace pmi
