// Finding the data set that a command works on: a project (its folder or intro.toml, imported
// and checked), a .mqi image, or the image inside a built intro binary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"

namespace app {

// A project with errors gives its first error (and how many more there are). `files`, when
// given, is set to the files read: a project's (authoring::ProjectOutcome::files) or the one.
// `exit_line`, when given, is set to the intro's exit line, scrambled: a project's, a built
// intro's own, or for an image, which has none, the program's. An image or a built intro may
// also come through a pipe, or "-" for standard input.
authoring::Result<std::unique_ptr<intro::IntroData>> load_input(
    const std::string& path, std::vector<std::string>* files = nullptr,
    intro::ExitLine* exit_line = nullptr);

// An intro's name: its project folder's (for a project path), or the file's name.
std::string intro_name(const std::string& input);

// The title of an intro's window: a project's name (intro_name), an image's or a built
// intro's file name without its extension ("tune.mqi" is "tune", "MYINTRO.EXE" "MYINTRO"), and
// "intro" for the built-in intro and for one that comes through a pipe or standard input.
std::string intro_title(const std::string& input);

// The program that the virtual PC's start screen lists for an input: a built intro or an image
// under its own file's name and size; a project as the DOS program that `build` makes of it
// (the DOS player's size, when it is installed); the shipped intro (no input) as it is.
vpc::StartProgram start_program_of(const std::string& input);

}  // namespace app
