// WebAssembly has no signals: a processor fault in the show is a trap that ends the module's
// call, and the page reports it. The machine's run still installs its fault handlers as on a
// POSIX host; the C library here accepts sigaction but has no alternate stack to switch to.
#include <signal.h>

extern "C" int sigaltstack(const stack_t* /*stack*/, stack_t* previous) {
    if (previous != nullptr) {
        *previous = stack_t{};
        previous->ss_flags = SS_DISABLE;
    }
    return 0;
}
