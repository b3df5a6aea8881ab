// The program that the virtual PC's start screen lists and starts, and the rule that names it:
// header-only, so that the toolkit module (which has no virtual PC) names a project's program
// as `render` and `play` do.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace vpc {

// The program that the start screen shows: its DOS name (8.3, upper case, as dos_file_name
// gives it) and its size in bytes.
struct StartProgram {
    std::string name = "INTRO.EXE";
    std::uint32_t size = 131072;
};

// A file name (a path's last part) as DOS would list the program: the name before the first
// dot in upper case, cut to 8 characters, characters DOS does not allow as '_', and EXE, the
// program DOS runs ("my-intro.html" is MY-INTRO.EXE); INTRO.EXE for a name with nothing left.
inline std::string dos_file_name(std::string_view file_name) {
    constexpr std::string_view allowed = "!#$%&'()-@^_`{}~";
    std::string base;
    for (char c : file_name.substr(0, file_name.find('.'))) {
        if (base.size() == 8) break;
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u))
            base += char(std::toupper(u));
        else
            base += allowed.find(c) != std::string_view::npos ? c : '_';
    }
    return (base.empty() ? std::string("INTRO") : base) + ".EXE";
}

// A project as the DOS program that `build` makes of it: under the project folder's name, with
// the size of the DOS player (`dos_size`; 0 when there is none: the listing's own size).
inline StartProgram project_start_program(std::string_view project_name, std::uint32_t dos_size) {
    StartProgram program;
    program.name = dos_file_name(project_name);
    if (dos_size > 0) program.size = dos_size;
    return program;
}

}  // namespace vpc
