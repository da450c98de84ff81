// runShow: the main sequence of the show.
#include "intro/run_show.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "pmi/services.h"

namespace {

const char creditLine[] = "tirmak's contribution to the fjordcon'97 64k intro compo\r\n$";

}  // namespace

void runShow() {
    platform::dosPrintString(creditLine);
    shutdownShow();
}

void shutdownShow() {
    platform::disableInterrupts();
    platform::outPort8(0x21, 0x00);
    platform::biosSetVideoMode(platform::videoModeText80x25);
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}
