// The display's failures in the host's own words. Xlib reports a window destroyed by another
// client, or a connection to the display that is lost, in raw lines of its own (and then ends
// the process); with these handlers the first is one line and ends the run through
// the run (onWindowLost), the second one line and exit code 1. ALSA prints its own lines when it
// finds no sound card, before the host's line that the show runs silent; they are kept quiet.
#pragma once

#include <functional>

namespace platform::host {

// Before SDL starts its video: SDL keeps the handlers it finds and passes X errors on to them.
void installDisplayErrorHandlers();
// What a lost window does to the run, once the machine is there.
void onWindowLost(std::function<void()> action);

// Before the audio device is opened.
void quietAlsaMessages();

}  // namespace platform::host
