// The programs marquee runs or copies (marquee-play, intro, dosintro.exe): beside marquee in
// the build folder, or in lib/marquee/ of the prefix an installed marquee lives in.
#pragma once

#include <string>

namespace app {

// The path of program `name` for the running marquee; `name` alone when the running program
// cannot be found.
std::string companion_program(const std::string& name);

}  // namespace app
