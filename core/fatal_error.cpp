// reportFatalError: text mode, the message, and out through the interface without the farewell.
#include "core/fatal_error.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "pmi/services.h"

namespace {

// The print buffer that DOS function 09h reads: the message with "$" for its zero.
char printBuffer[256];

}  // namespace

void reportFatalError(const char* message) {
    unsigned length = 0;
    while (message[length] != 0 && length < sizeof printBuffer - 1) {
        printBuffer[length] = message[length];
        ++length;
    }
    printBuffer[length] = '$';
    platform::biosSetVideoMode(platform::videoModeText80x25);
    platform::dosPrintString(printBuffer);
    pmi::leaveProtectedMode(pmi::ExitEntry::plainExit);
}
