/*
 * An Xlib error handler that keeps a lost window as a flag, which stays set once raised.
 */
#include "frontends/sdl/window_gone.hpp"

#include <X11/Xlib.h>

#include <atomic>

namespace frontends::sdl {
namespace {

std::atomic<bool> destroyed{false};
int (*previous)(Display*, XErrorEvent*) = nullptr;

int on_x_error(Display* display, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        destroyed = true;
        return 0;
    }
    return previous ? previous(display, e) : 0;
}

}  // namespace

void notice_window_destroyed() {
    auto* before = XSetErrorHandler(on_x_error);
    // On a second call Xlib returns on_x_error itself; storing that would make the handler call
    // itself endlessly.
    if (before != on_x_error) previous = before;
}

bool window_destroyed() {
    return destroyed;
}

}  // namespace frontends::sdl
