// The sound cards of the machine, chosen by MachineSettings::sound.
#pragma once

namespace platform {

class Machine;

// Attaches the card that the settings ask for (and what it needs, such as the DMA controller)
// to the machine's port bus. With SoundCard::none nothing answers on the cards' ports.
void installSoundDevices(Machine& machine);

}  // namespace platform
