// The sound cards on the bus: those the machine's environment names.
#include "platform/sound_devices.h"

#include "platform/sound_cards.h"

namespace platform {

void installSoundDevices(Machine& machine) {
    installSoundCards(machine);
}

}  // namespace platform
