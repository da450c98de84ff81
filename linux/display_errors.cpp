// Xlib's and ALSA's error reports replaced by the host's lines. Both libraries are the ones SDL
// loads at run time, reached here the same way, so that neither is a link dependency.
#include "linux/display_errors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform::host {

namespace {

std::function<void()> windowLost;
bool windowLostReported = false;
void* x11 = nullptr;

// Every X error after the window is open means the window (or what SDL draws it with) is gone.
int onXError(Display* display, XErrorEvent* error) {
    if (windowLostReported) {
        return 0;
    }
    windowLostReported = true;
    char text[128] = "";
    using GetErrorText = int (*)(Display*, int, char*, int);
    if (const auto getText = reinterpret_cast<GetErrorText>(dlsym(x11, "XGetErrorText"))) {
        getText(display, error->error_code, text, sizeof text);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "intro: the window is gone (%s): the show ends\n", text);
    if (windowLost) {
        windowLost();
    }
    return 0;
}

// Xlib ends the process when this returns: the line first, the terminal on a fresh line.
int onXConnectionLost(Display*) {
    std::fflush(stdout);
    (void)!write(STDOUT_FILENO, "\n", 1);
    const char line[] = "intro: the connection to the display was lost\n";
    (void)!write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

// ALSA's error hook has a printf-like signature; nothing is printed.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void installDisplayErrorHandlers() {
    // Loaded for good: SDL's own load of the library then finds the handlers in place.
    x11 = dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr) {
        return;
    }
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
    const auto setError = reinterpret_cast<SetErrorHandler>(dlsym(x11, "XSetErrorHandler"));
    const auto setIOError = reinterpret_cast<SetIOErrorHandler>(dlsym(x11, "XSetIOErrorHandler"));
    if (setError != nullptr && setIOError != nullptr) {
        setError(onXError);
        setIOError(onXConnectionLost);
    }
}

void onWindowLost(std::function<void()> action) {
    windowLost = std::move(action);
}

void quietAlsaMessages() {
    // Loaded for good: SDL's own load of the library then finds the hook in place.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) {
        return;
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    if (const auto set =
            reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(quietAlsaError);
    }
}

}  // namespace platform::host
