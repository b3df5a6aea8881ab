#include "app/input.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/programs.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "files/input.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path,
                                                                std::vector<std::string>* files) {
    if (files) *files = {path};
    if (path != "-" && authoring::is_project_path(path)) {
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
    // One read, bounded (an endless device or pipe is refused rather than read until memory
    // runs out), so that a pipe serves as well as a file.
    auto read = files::read_input(path, authoring::max_file_bytes, files::Pipes::accept);
    if (!read) return read.error();
    const std::vector<std::uint8_t>& bytes = read.value();
    if (bytes.empty()) return authoring::Error{path, 0, 0, "is empty"};
    if (bytes.size() >= intro::image_magic.size() &&
        std::equal(intro::image_magic.begin(), intro::image_magic.end(), bytes.begin())) {
        return intro::image_from_bytes(path, bytes.data(), bytes.size());
    }
    // A built intro: the image lies behind the marker.
    auto data = intro::read_built_intro(bytes, path);
    if (!data && intro::find_image_markers(bytes).empty()) {
        return authoring::Error{path, 0, 0,
                                "neither a project, a data set image (.mqi) nor a built intro"};
    }
    return data;
}

std::string intro_name(const std::string& input) {
    namespace fs = std::filesystem;
    fs::path p = fs::absolute(fs::path(input)).lexically_normal();
    if (authoring::is_project_path(p.string()) && !fs::is_directory(p)) p = p.parent_path();
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

vpc::StartProgram start_program_of(const std::string& input) {
    namespace fs = std::filesystem;
    vpc::StartProgram program;
    if (input.empty() || input == "-") return program;
    std::error_code ec;
    const bool project = authoring::is_project_path(input);
    program.name =
        vpc::dos_file_name(project ? intro_name(input) : fs::path(input).filename().string());
    const std::string sized = project ? companion_program("dosintro.exe") : input;
    const auto size = fs::file_size(sized, ec);
    if (!ec && fs::is_regular_file(sized, ec) && size <= UINT32_MAX)
        program.size = std::uint32_t(size);
    return program;
}

}  // namespace app
