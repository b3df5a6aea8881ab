// Another X client may destroy the player's window. Xlib's default answer to the errors that
// the next drawing calls then meet is to end the program with code 1; the player instead ends
// as on a close of the window.
#pragma once

namespace frontends::sdl {

// Takes over Xlib's errors about a window or drawable that no longer exists; other errors go
// to the handler that was there. Called before SDL starts its video; harmless when SDL then
// uses another driver than X11.
void notice_window_destroyed();
// True once such an error came.
bool window_destroyed();

}  // namespace frontends::sdl
