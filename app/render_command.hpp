#pragma once

#include <CLI/CLI.hpp>

namespace app {

// Adds `marquee render` to the command line; `run` is set to what it does once parsed.
void add_render_command(CLI::App& app, std::function<int()>& run);

}  // namespace app
