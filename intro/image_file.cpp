#include "intro/image_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace intro {
namespace {

authoring::Error file_error(const std::string& path, const std::string& message) {
    return authoring::Error{path, 0, 0, message};
}

}  // namespace

authoring::Result<std::unique_ptr<IntroData>> read_image(const std::string& path) {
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

authoring::Result<authoring::Ok> write_image(const std::string& path, const IntroData& data) {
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
    return authoring::Ok{};
}

}  // namespace intro
