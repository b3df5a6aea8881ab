// An intro project: a folder with intro.toml and the files it names (picture, scroll text,
// song, bank fonts). Loading a project imports every file, fills a data set and checks every
// limit of it; the same path serves `marquee check`, `build`, `render` and `play`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace authoring {

inline constexpr char project_file_name[] = "intro.toml";

// True for a folder or a file named *.toml.
bool is_project_path(const std::string& path);

struct ProjectOutcome {
    // The data set; set whenever the files could be read, even with errors in the findings.
    std::unique_ptr<intro::IntroData> data;
    Diagnostics diagnostics;
    // What the importers changed or found, one line each ("picture.png: 640x480, ...").
    std::vector<std::string> notes;
    // The files the project reads: intro.toml and each file it names.
    std::vector<std::string> files;

    bool ok() const { return data && !has_errors(diagnostics); }
};

// Loads a project from its folder or its intro.toml.
ProjectOutcome load_project(const std::string& path);

}  // namespace authoring
