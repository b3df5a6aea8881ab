/*
 * SDL's size is the fallback, replaced when the X server answers.
 */
#include "frontends/sdl/window_size.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace frontends::sdl {

void real_window_size(SDL_Window* window, int& w, int& h) {
    SDL_GetWindowSize(window, &w, &h);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo() checks this version, so it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return;
    w = attributes.width;
    h = attributes.height;
}

}  // namespace frontends::sdl
