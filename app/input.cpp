#include "app/input.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) return authoring::Error{path, 0, 0, "no such file or folder"};
    if (fs::is_directory(path, ec) || fs::path(path).extension() == ".toml") {
        return authoring::Error{path, 0, 0, "intro projects are not supported by this build"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return authoring::Error{path, 0, 0, "cannot open"};
    std::vector<char> head(intro::image_magic.size());
    in.read(head.data(), std::streamsize(head.size()));
    if (in.gcount() == std::streamsize(head.size()) &&
        std::equal(head.begin(), head.end(), intro::image_magic.begin())) {
        return intro::read_image(path);
    }
    // A built intro: the image lies behind the marker.
    in.clear();
    in.seekg(0);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = std::search(bytes.begin(), bytes.end(), intro::image_marker.begin(),
                          intro::image_marker.end());
    if (at == bytes.end()) {
        return authoring::Error{path, 0, 0,
                                "neither a data set image (.mqi) nor a built intro"};
    }
    const auto start = std::size_t(at - bytes.begin()) + intro::image_marker.size();
    if (bytes.size() - start < intro::intro_data_size) {
        return authoring::Error{path, 0, 0, "the built intro's data set is cut short"};
    }
    auto data = std::make_unique<intro::IntroData>();
    std::memcpy(data.get(), bytes.data() + start, intro::intro_data_size);
    return data;
}

}  // namespace app
