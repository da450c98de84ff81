// The sound cards on the bus: those the machine's environment names.
#include "pc/sound/sound_devices.h"

#include "pc/sound/sound_cards.h"

namespace platform {

void installSoundDevices(Machine& machine) {
    installSoundCards(machine);
}

}  // namespace platform
