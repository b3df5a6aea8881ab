#include "app/input.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "files/input.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {

std::vector<std::size_t> find_image_markers(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::size_t> found;
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), intro::image_marker.begin(),
                             intro::image_marker.end())) != bytes.end()) {
        found.push_back(std::size_t(at - bytes.begin()));
        ++at;
    }
    return found;
}

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path,
                                                                std::vector<std::string>* read) {
    if (path != "-" && authoring::is_project_path(path)) {
        authoring::ProjectOutcome project = authoring::load_project(path);
        if (read) read->insert(read->end(), project.files.begin(), project.files.end());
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
    if (read) read->push_back(path);
    // One read, bounded (an endless device or pipe is refused rather than read until memory
    // runs out), so that a pipe serves as well as a file.
    auto bytes_read = files::read_input(path, authoring::max_file_bytes, files::Pipes::accept);
    if (!bytes_read) return bytes_read.error();
    const std::vector<std::uint8_t>& bytes = bytes_read.value();
    if (bytes.empty()) return authoring::Error{path, 0, 0, "is empty"};
    if (bytes.size() >= intro::image_magic.size() &&
        std::equal(intro::image_magic.begin(), intro::image_magic.end(), bytes.begin())) {
        return intro::image_from_bytes(path, bytes.data(), bytes.size());
    }
    // A built intro: the image lies behind the marker.
    const auto markers = find_image_markers(bytes);
    if (markers.empty()) {
        return authoring::Error{path, 0, 0,
                                "neither a project, a data set image (.mqi) nor a built intro"};
    }
    if (markers.size() > 1) {
        return authoring::Error{path, 0, 0,
                                "holds the data set marker " + std::to_string(markers.size()) +
                                    " times, so its data set cannot be told apart"};
    }
    const auto start = markers.front() + intro::image_marker.size();
    if (bytes.size() - start < intro::intro_data_size) {
        return authoring::Error{path, 0, 0, "the built intro's data set is cut short"};
    }
    auto data = std::make_unique<intro::IntroData>();
    std::memcpy(data.get(), bytes.data() + start, intro::intro_data_size);
    return data;
}

}  // namespace app
