#include "intro/image_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/input.hpp"
#include "files/output.hpp"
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

// An output's one-line error as an Error naming `path`.
base::Error output_error(const std::string& path, const std::string& text) {
    const std::string prefix = path + ": ";
    return file_error(path, text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
}

}  // namespace

base::Result<std::unique_ptr<IntroData>> image_from_bytes(const std::string& name,
                                                          const std::uint8_t* bytes,
                                                          std::size_t size) {
    if (size < image_magic.size() ||
        std::memcmp(bytes, image_magic.data(), image_magic.size()) != 0)
        return file_error(name, "not a marquee data set image (no MQINTRO1 magic)");
    if (size != image_file_size) {
        return file_error(
            name, "wrong size: a data set image is " + std::to_string(image_file_size) + " bytes");
    }
    auto data = std::make_unique<IntroData>();
    std::memcpy(data.get(), bytes + image_magic.size(), sizeof(IntroData));
    return data;
}

base::Result<std::unique_ptr<IntroData>> read_image(const std::string& path) {
    // One byte past the size is enough to tell a file that is too long.
    auto read = files::read_input_prefix(path, image_file_size + 1, files::Pipes::accept);
    if (!read) return read.error();
    return image_from_bytes(path, read.value().data(), read.value().size());
}

base::Result<base::Ok> write_image(const std::string& path, const IntroData& data) {
    files::Output out;
    const std::string err = out.open(path, {"an image needs a file; give a file name"});
    if (!err.empty()) return output_error(path, err);
    const std::vector<std::uint8_t> bytes = image_bytes(data);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return file_error(path, std::string("cannot write: ") + std::strerror(errno));
        done += std::size_t(n);
    }
    const std::string committed = out.commit();
    if (!committed.empty()) return output_error(path, committed);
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
