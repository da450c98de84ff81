// The sound cards of the machine: those its environment names (see pc/sound/sound_cards.h).
#pragma once

namespace platform {

class Machine;

// Attaches the cards that ULTRASND and BLASTER name (and the DMA controller) to the machine's
// port bus, unless MachineSettings::noSoundCard leaves them out; then nothing answers there.
void installSoundDevices(Machine& machine);

}  // namespace platform
