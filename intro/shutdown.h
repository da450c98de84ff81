// The show's common end, reached after the last part or from the Esc handler.
#pragma once

// Stops the music, unmasks every interrupt line, text mode, and out to the farewell.
[[noreturn]] void shutdownShow();
