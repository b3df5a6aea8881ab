/*
 * Turns the path given to a command into a data set, and works out from the same path the names
 * and sizes that a window title or start screen shows. load_input decides by path first and by
 * content second: a project path goes to the project loader, while other input is read once into
 * memory and told apart by its bytes. The functions after it ask for no data set, so a caller may
 * use them whether or not loading succeeded.
 */
#include "app/input.hpp"

#include <filesystem>
#include <vector>

#include "app/programs.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "files/input.hpp"
#include "intro/embedded.hpp"
#include "targets/image_bytes.hpp"
#include "targets/program.hpp"

namespace app {

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path,
                                                                std::vector<std::string>* files,
                                                                intro::ExitLine* exit_line) {
    // Both outputs get a value before anything can fail, so a caller that watches `files` has a
    // path to look at even after an error.
    if (files) *files = {path};
    if (exit_line) *exit_line = intro::scrambled_exit_line;
    if (path != "-" && authoring::is_project_path(path)) {
        authoring::ProjectOutcome project = authoring::load_project(path);
        if (files) *files = project.files;
        for (const auto& d : project.diagnostics) {
            if (d.severity != authoring::Severity::error) continue;
            // Starts at -1 because the loop also counts the error being returned: three errors
            // give 2 more, and a single one gives 0 and no suffix.
            int more = -1;
            for (const auto& x : project.diagnostics)
                more += x.severity == authoring::Severity::error;
            authoring::Error e = d.where;
            if (more > 0)
                e.message += " (and " + std::to_string(more) + " more; see marquee check)";
            return e;
        }
        if (!project.data) return authoring::Error{path, 0, 0, "the project could not be read"};
        if (exit_line) *exit_line = project.exit_line;
        return std::move(project.data);
    }
    // One read, bounded (an endless device or pipe is refused rather than read until memory
    // runs out), so that a pipe serves as well as a file.
    auto read = files::read_input(path, authoring::max_file_bytes, files::Pipes::accept);
    if (!read) return read.error();
    const std::vector<std::uint8_t>& bytes = read.value();
    if (bytes.empty()) return authoring::Error{path, 0, 0, "is empty"};
    if (targets::has_image_magic(bytes.data(), bytes.size()))
        return targets::image_from_bytes(path, bytes.data(), bytes.size());
    // A built intro: its description says where the image lies. A file that has neither a
    // description nor the data set marker is not one at all.
    auto data = targets::read_program(bytes, path);
    const std::string marker(intro::image_marker.begin(), intro::image_marker.end());
    // A file with a description or the marker keeps the error from read_program, which tells what
    // is wrong with that intro; other files get the general message.
    if (!data && !targets::ends_with_description(bytes) &&
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(marker) ==
            std::string_view::npos) {
        return authoring::Error{path, 0, 0,
                                "neither a project, a data set image (.mqi) nor a built intro"};
    }
    if (data && exit_line) {
        // If the description cannot be read here, the exit line set at the top stays.
        auto d = targets::read_description(bytes, path, targets::Expect::program);
        if (d) *exit_line = targets::stored_exit_line_of(bytes, *d);
    }
    return data;
}

std::string intro_name(const std::string& input) {
    namespace fs = std::filesystem;
    fs::path p = fs::absolute(fs::path(input)).lexically_normal();
    if (authoring::is_project_path(p.string()) && !fs::is_directory(p)) p = p.parent_path();
    // A trailing slash leaves an empty last part: "/a/demo/" has no file name until parent_path
    // makes it "/a/demo".
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

std::string intro_title(const std::string& input) {
    namespace fs = std::filesystem;
    if (input.empty() || input == "-") return "intro";
    if (authoring::is_project_path(input)) return intro_name(input);
    std::error_code ec;
    if (!fs::is_regular_file(input, ec)) return "intro";
    const fs::path name = fs::path(input).filename();
    const std::string stem = name.stem().string();
    return stem.empty() ? name.string() : stem;
}

vpc::StartProgram start_program_of(const std::string& input) {
    namespace fs = std::filesystem;
    vpc::StartProgram program;
    if (input.empty() || input == "-") return program;
    std::error_code ec;
    const bool project = authoring::is_project_path(input);
    const std::string sized = project ? companion_program("dosintro.exe") : input;
    auto size = fs::file_size(sized, ec);
    // A size that cannot be found or does not fit 32 bits becomes 0; for a file that leaves
    // StartProgram's own default in place.
    if (ec || !fs::is_regular_file(sized, ec) || size > UINT32_MAX) size = 0;
    if (project) return vpc::project_start_program(intro_name(input), std::uint32_t(size));
    program.name = vpc::dos_file_name(fs::path(input).filename().string());
    if (size > 0) program.size = std::uint32_t(size);
    return program;
}

}  // namespace app
