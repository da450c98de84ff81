// The exit the scene engine takes when its data cannot be resolved.
#pragma once

// message: a zero-terminated text in the program image, ending with CR LF before the zero.
// Sets text mode, prints it and leaves through the interface's plain exit. Never returns.
[[noreturn]] void reportFatalError(const char* message);
