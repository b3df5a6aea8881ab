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

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return authoring::Error{path, 0, 0, "no such file or folder"};
    if (authoring::is_project_path(path)) {
        authoring::ProjectOutcome project = authoring::load_project(path);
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
    const std::vector<std::uint8_t>& bytes = read.value();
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
