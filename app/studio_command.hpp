// `marquee studio [PROJECT]`: the studio page in the default browser with that project, served
// on 127.0.0.1 for the session.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app {

// Adds the command to the command line; `run` is set to what it does when parsed.
void add_studio_command(CLI::App& app, std::function<int()>& run);

// The studio page with a project's files put in for it to open: a JSON data element (which
// runs nothing, so the page's policy holds) before </body>. `files` are named as intro.toml
// names them. Empty when the page has no </body>.
std::string page_with_project(const std::string& page, const std::string& name,
                              const std::map<std::string, std::vector<std::uint8_t>>& files);

}  // namespace app
