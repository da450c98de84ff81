// The entry of the 32-bit program (its common end is intro/shutdown.h).
#pragma once

// Start-up, title picture, the five parts, shutdown. Never returns.
[[noreturn]] void runShow();
