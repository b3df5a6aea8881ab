// The intro's entry and the order of a whole run: the text screen dissolves, the picture comes
// in, the frame loop runs until a key, the picture goes out, and the text mode comes back with
// the exit line.
#pragma once

#include <cstdint>

#include "intro/context.hpp"
#include "intro/exit_line.hpp"

namespace intro {

// The program's own state besides the data set: the work areas and the exit line.
struct ProgramState {
    WorkAreas work;
    ExitLine exit_line = stored_exit_line;
};

// Runs the intro to its end; the last thing it does is terminate (0).
void run_intro(Intro& in, ExitLine& exit_line);

void restore_exit_line(ExitLine& exit_line);
void load_picture_palette(Intro& in);
void clear_picture(Intro& in, std::uint8_t effect);
void write_exit_line(Intro& in, const ExitLine& exit_line);

}  // namespace intro
