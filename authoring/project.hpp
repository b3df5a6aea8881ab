// An intro project: a folder with intro.toml and the files it names (picture, scroll text,
// song, bank fonts). Loading a project imports every file, fills a data set and checks every
// limit of it; the same path serves `marquee check`, `build`, `render` and `play`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/palette_region.hpp"
#include "authoring/result.hpp"
#include "authoring/text_import.hpp"
#include "files/input.hpp"
#include "intro/exit_line.hpp"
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
    // Every file the project names, read or not (one that is missing is named too), intro.toml
    // first: what a preview watches.
    std::vector<std::string> files;
    // The scroll text as imported, with the place in the file of each byte; set whenever it
    // became the data set's text.
    std::optional<ScriptText> text;
    // The line the intro leaves on the screen at its end ([text] exit_line, else the
    // program's own), scrambled as a built program holds it (intro/exit_line.hpp).
    intro::ExitLine exit_line = intro::scrambled_exit_line;
    // The palette entries kept out of the picture: use_reserved for picture.reserve (and
    // entry 0), use_set for [[picture.colours]]; palette_uses() adds what the data set does.
    PaletteUses kept_entries{};

    bool ok() const { return data && !has_errors(diagnostics); }
};

// Loads a project from its folder or its intro.toml, every file read through `source`.
ProjectOutcome load_project(const std::string& path,
                            const files::Source& source = files::file_system());

}  // namespace authoring
