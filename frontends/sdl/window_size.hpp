// The size a window really has on the screen.
#pragma once

#include <SDL.h>

namespace frontends::sdl {

// SDL's own idea of the size, except on X11, where the server is asked: without a window
// manager nobody carries out a switch to full screen, but SDL takes the window to be as large
// as the screen all the same.
void real_window_size(SDL_Window* window, int& w, int& h);

}  // namespace frontends::sdl
