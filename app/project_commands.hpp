// `marquee check`, `marquee build` and `marquee new`: the project commands.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace app {

// Adds the three commands to the command line; `run` is set to what the parsed one does.
void add_project_commands(CLI::App& app, std::function<int()>& run);

}  // namespace app
