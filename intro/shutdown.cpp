// shutdownShow: music off, every interrupt line unmasked, text mode, the farewell.
#include "intro/shutdown.h"

#include "hardware/pic.h"
#include "music/sequencer.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "pmi/services.h"

void shutdownShow() {
    platform::disableInterrupts();
    stopMusic();
    platform::outPort8(hardware::pic::masterDataPort, 0x00);
    platform::biosSetVideoMode(platform::videoModeText80x25);
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}
