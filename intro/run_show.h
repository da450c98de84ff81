// The entry of the 32-bit program and its common end.
#pragma once

// Start-up, title picture, the five parts, shutdown. Never returns.
[[noreturn]] void runShow();

// Stops the music, unmasks every interrupt line, text mode, and out to the farewell.
[[noreturn]] void shutdownShow();
