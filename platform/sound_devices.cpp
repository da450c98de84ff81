// The sound cards on the bus: the card devices attach themselves here as they are built.
#include "platform/sound_devices.h"

#include "platform/machine.h"

namespace platform {

void installSoundDevices(Machine& machine) {
    switch (machine.settings().sound) {
        case SoundCard::none:
        case SoundCard::gravisUltrasound:
        case SoundCard::soundBlaster:
            // No card device exists yet: its ports stay unmapped, so the card does not answer.
            break;
    }
}

}  // namespace platform
