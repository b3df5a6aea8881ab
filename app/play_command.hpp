// `marquee play`. The window player is its own program, marquee-play, installed beside
// marquee: marquee parses and checks the command line, then replaces itself with that program
// (same process, same signals and exit code), so that no other command links or loads a
// window or sound library.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace app {

struct PlayArgs {
    std::string input;
    bool fullscreen = false;
    bool no_watch = false;
    std::string timing_log;
};

// The options of `marquee play`, which marquee-play takes as they are.
void add_play_options(CLI::App& cmd, PlayArgs& args);

// The command line that gives marquee-play `args` (after the program's name).
std::vector<std::string> play_arguments(const PlayArgs& args);

// Adds `marquee play` to the command line; `run` is set to what it does once parsed.
void add_play_command(CLI::App& app, std::function<int()>& run);

// Plays `args` in a window: what marquee-play does.
int run_play(const PlayArgs& args);

}  // namespace app
