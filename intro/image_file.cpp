#include "intro/image_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/input.hpp"
#include "files/output.hpp"

namespace intro {
namespace {

authoring::Error file_error(const std::string& path, const std::string& message) {
    return authoring::Error{path, 0, 0, message};
}

// An output's one-line error as an Error naming `path`.
authoring::Error output_error(const std::string& path, const std::string& text) {
    const std::string prefix = path + ": ";
    return file_error(path, text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
}

}  // namespace

authoring::Result<std::unique_ptr<IntroData>> image_from_bytes(const std::string& name,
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

authoring::Result<std::unique_ptr<IntroData>> read_image(const std::string& path) {
    // One byte past the size is enough to tell a file that is too long.
    auto read = files::read_input(path, image_file_size + 1, files::Pipes::accept);
    if (!read) {
        if (read.error().message.find("larger than") != std::string::npos) {
            return file_error(path, "wrong size: a data set image is " +
                                        std::to_string(image_file_size) + " bytes");
        }
        return read.error();
    }
    return image_from_bytes(path, read.value().data(), read.value().size());
}

authoring::Result<authoring::Ok> write_image(const std::string& path, const IntroData& data) {
    files::Output out;
    const std::string err = out.open(path, {"an image needs a file; give a file name"});
    if (!err.empty()) return output_error(path, err);
    std::uint8_t bytes[image_file_size];
    std::memcpy(bytes, image_magic.data(), image_magic.size());
    std::memcpy(bytes + image_magic.size(), &data, sizeof data);
    for (std::size_t done = 0; done < sizeof bytes;) {
        const ssize_t n = ::write(out.fd(), bytes + done, sizeof bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return file_error(path, std::string("cannot write: ") + std::strerror(errno));
        done += std::size_t(n);
    }
    const std::string committed = out.commit();
    if (!committed.empty()) return output_error(path, committed);
    return authoring::Ok{};
}

}  // namespace intro
