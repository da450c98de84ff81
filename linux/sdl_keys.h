// The host's keys (SDL scancodes, by position) as PC set-1 scan codes.
#pragma once

#include <SDL.h>

#include <optional>

#include "pc/keyboard.h"

namespace platform::host {

std::optional<KeyCode> setOneCode(SDL_Scancode scancode);

}  // namespace platform::host
