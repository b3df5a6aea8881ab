#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace app {

// Adds `marquee play` to the command line; `run` is set to what it does once parsed.
void add_play_command(CLI::App& app, std::function<int()>& run);

}  // namespace app
