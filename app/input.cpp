#include "app/input.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path,
                                                                std::vector<std::string>* files) {
    namespace fs = std::filesystem;
    if (files) *files = {path};
    std::error_code ec;
    if (!fs::exists(path, ec)) return authoring::Error{path, 0, 0, "no such file or folder"};
    if (authoring::is_project_path(path)) {
        authoring::ProjectOutcome project = authoring::load_project(path);
        if (files) *files = project.files;
        for (const auto& d : project.diagnostics) {
            if (d.severity != authoring::Severity::error) continue;
            int more = -1;
            for (const auto& x : project.diagnostics)
                more += x.severity == authoring::Severity::error;
            authoring::Error e = d.where;
            if (more > 0)
                e.message += " (and " + std::to_string(more) + " more; see marquee check)";
            return e;
        }
        if (!project.data) return authoring::Error{path, 0, 0, "the project could not be read"};
        return std::move(project.data);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return authoring::Error{path, 0, 0, "cannot open"};
    std::vector<char> head(intro::image_magic.size());
    in.read(head.data(), std::streamsize(head.size()));
    if (in.gcount() == std::streamsize(head.size()) &&
        std::equal(head.begin(), head.end(), intro::image_magic.begin())) {
        return intro::read_image(path);
    }
    // A built intro: the image lies behind the marker. The read is bounded, so that a path
    // to an endless device (/dev/zero) is refused rather than read until memory runs out.
    in.close();
    auto read = authoring::read_file_bytes(path);
    if (!read) return read.error();
    auto data = intro::read_built_intro(read.value(), path);
    if (!data && intro::find_image_markers(read.value()).empty()) {
        return authoring::Error{path, 0, 0,
                                "neither a project, a data set image (.mqi) nor a built intro"};
    }
    return data;
}

}  // namespace app
