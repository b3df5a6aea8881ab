// A key press in the window as the BIOS key the program receives.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace frontends::sdl {

// 0 for keys that DOS would not deliver (shift and lock keys, keys the PC keyboard lacks).
std::uint16_t bios_key_for(const SDL_KeyboardEvent& e);

}  // namespace frontends::sdl
