// The projects that `marquee new` writes: the starter project (intro.toml, the scroll text, a
// tune, and a picture made here so that the first build shows what the picture importer does),
// or a copy of one of the example projects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/result.hpp"

namespace authoring {

struct StarterFile {
    const char* name;  // relative to the project folder
    const char* text;
};

// intro.toml, scroll_text.txt and tune.mml.
const std::vector<StarterFile>& starter_files();

// picture.png's pixels: true colour, 3 bytes a pixel, rows top to bottom.
struct StarterPicture {
    int width = 640;
    int height = 480;
    std::vector<std::uint8_t> rgb;
};
StarterPicture starter_picture();

// The example projects in `examples_dir`: its folders that hold an intro.toml, by name, with
// the first line of each one's README.md ("# shop: a shop's advert") as its description
// ("a shop's advert"; empty without one).
struct ExampleProject {
    std::string name;
    std::string description;
};
std::vector<ExampleProject> example_projects(const std::string& examples_dir);

// A file of a project made from an example: its name in the new folder and its bytes.
struct ProjectFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The files of a project that starts from the example in `example_dir`: every file of the
// folder (hidden ones left out), and each file its intro.toml names outside the folder (the
// shipped intro's picture in data/, say), with the licence notices (LICENSE*) beside it,
// copied into the new folder under its own name, intro.toml then naming it there. The example
// must load without errors, and the copy then makes the same data set.
Result<std::vector<ProjectFile>> example_files(const std::string& example_dir);

}  // namespace authoring
