#include "targets/program.hpp"

#include <algorithm>
#include <cstring>

#include "intro/embedded.hpp"

namespace targets {
namespace {

base::Error error(const std::string& name, const std::string& message) {
    return base::Error{name, 0, 0, message};
}

// The offset of the data set in a built intro's bytes.
base::Result<std::size_t> data_set_offset(const std::vector<std::uint8_t>& program,
                                          const std::string& name) {
    const auto markers = find_image_markers(program);
    if (markers.size() != 1) {
        return error(name, "holds the data set marker " + std::to_string(markers.size()) +
                               " times; a built intro holds it exactly once");
    }
    const std::size_t start = markers.front() + intro::image_marker.size();
    if (program.size() - start < intro::intro_data_size)
        return error(name, "the built intro's data set is cut short");
    return start;
}

}  // namespace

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

base::Result<std::unique_ptr<intro::IntroData>> read_program(
    const std::vector<std::uint8_t>& program, const std::string& name) {
    auto start = data_set_offset(program, name);
    if (!start) return start.error();
    auto data = std::make_unique<intro::IntroData>();
    std::memcpy(data.get(), program.data() + *start, intro::intro_data_size);
    return data;
}

base::Result<base::Ok> patch_program(std::vector<std::uint8_t>& program,
                                     const intro::IntroData& data, const std::string& name) {
    auto start = data_set_offset(program, name);
    if (!start) return start.error();
    std::memcpy(program.data() + *start, &data, intro::intro_data_size);
    return base::Ok{};
}

}  // namespace targets
