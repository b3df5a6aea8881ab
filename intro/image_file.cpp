#include "intro/image_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "intro/embedded.hpp"

namespace intro {
namespace {

base::Error file_error(const std::string& path, const std::string& message) {
    return base::Error{path, 0, 0, message};
}

// The offset of the data set in a built intro's bytes.
base::Result<std::size_t> data_set_offset(const std::vector<std::uint8_t>& program,
                                          const std::string& name) {
    const auto markers = find_image_markers(program);
    if (markers.size() != 1) {
        return file_error(name, "holds the data set marker " + std::to_string(markers.size()) +
                                    " times; a built intro holds it exactly once");
    }
    const std::size_t start = markers.front() + image_marker.size();
    if (program.size() - start < intro_data_size)
        return file_error(name, "the built intro's data set is cut short");
    return start;
}

}  // namespace

base::Result<std::unique_ptr<IntroData>> read_image(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return file_error(path, std::string("cannot open: ") + std::strerror(errno));
    std::array<char, image_magic.size()> magic{};
    auto data = std::make_unique<IntroData>();
    const std::size_t got_magic = std::fread(magic.data(), 1, magic.size(), f);
    const std::size_t got = std::fread(data.get(), 1, sizeof(IntroData), f);
    const bool extra = std::fgetc(f) != EOF;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return file_error(path, "cannot read the file");
    if (got_magic != magic.size() || magic != image_magic) {
        return file_error(path, "not a marquee data set image (no MQINTRO1 magic)");
    }
    if (got != sizeof(IntroData) || extra) {
        return file_error(
            path, "wrong size: a data set image is " + std::to_string(image_file_size) + " bytes");
    }
    return data;
}

base::Result<base::Ok> write_image(const std::string& path, const IntroData& data) {
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return file_error(path, std::string("cannot write: ") + std::strerror(errno));
    bool ok = std::fwrite(image_magic.data(), 1, image_magic.size(), f) == image_magic.size();
    ok = ok && std::fwrite(&data, 1, sizeof data, f) == sizeof data;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return file_error(path, std::string("cannot write: ") + std::strerror(errno));
    }
    return base::Ok{};
}

std::vector<std::size_t> find_image_markers(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::size_t> found;
    auto at = bytes.begin();
    while ((at = std::search(at, bytes.end(), image_marker.begin(), image_marker.end())) !=
           bytes.end()) {
        found.push_back(std::size_t(at - bytes.begin()));
        ++at;
    }
    return found;
}

base::Result<std::unique_ptr<IntroData>> read_built_intro(const std::vector<std::uint8_t>& program,
                                                          const std::string& name) {
    auto start = data_set_offset(program, name);
    if (!start) return start.error();
    auto data = std::make_unique<IntroData>();
    std::memcpy(data.get(), program.data() + *start, intro_data_size);
    return data;
}

base::Result<base::Ok> patch_built_intro(std::vector<std::uint8_t>& program, const IntroData& data,
                                         const std::string& name) {
    auto start = data_set_offset(program, name);
    if (!start) return start.error();
    std::memcpy(program.data() + *start, &data, intro_data_size);
    return base::Ok{};
}

}  // namespace intro
