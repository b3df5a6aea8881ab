// The window player: runs an intro on the virtual PC in a window with sound, virtual time
// following wall time, keys from the window going into the virtual keyboard buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"

namespace frontends::sdl {

struct PlayOptions {
    std::string program_name = "intro";  // for messages, and the window title when none is set
    std::string window_title;            // the window's title when `title` is not set
    vpc::StartProgram start_program;     // what the start screen lists and starts
    // When set, the intro's exit line (scrambled), asked at the start of each run; else the
    // program's own.
    std::function<intro::ExitLine()> exit_line;
    bool fullscreen = false;
    // When set, one line per shown refresh: "INDEX DUE_NS SHOWN_NS" on the monotonic clock.
    std::string timing_log;
    // Asked about four times a second (wall time) while the intro runs and while its final
    // screen shows: a data set to restart with, or null to run on. A restart gives the new
    // data set a fresh virtual PC and program state in the same window.
    std::function<std::unique_ptr<intro::IntroData>()> reload;
    // When set, the window's title, asked when the window opens and after each look for a
    // reload: a preview says there what is wrong with the project while it runs.
    std::function<std::string()> title;
};

// Runs `data` in place until the intro ends and its final screen is dismissed, or the window
// is closed (each reload runs its own copy instead). Gives the process's return code: the intro's
// own, 0 when the window was closed, 1 when no window could be opened.
int play(intro::IntroData& data, const PlayOptions& options);

}  // namespace frontends::sdl
