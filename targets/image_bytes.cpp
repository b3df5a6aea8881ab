/*
 * Converts a data set record to and from its image file, which is the magic followed by the
 * record's raw memory, so the layout of intro::IntroData is itself the file format.
 */
#include "targets/image_bytes.hpp"

#include <cstring>

namespace targets {

bool has_image_magic(const std::uint8_t* bytes, std::size_t size) {
    // The size is tested first, so a short or empty input is not read past its end.
    return size >= image_magic.size() &&
           std::memcmp(bytes, image_magic.data(), image_magic.size()) == 0;
}

base::Result<std::unique_ptr<intro::IntroData>> image_from_bytes(const std::string& name,
                                                                 const std::uint8_t* bytes,
                                                                 std::size_t size) {
    if (!has_image_magic(bytes, size))
        return base::Error{name, 0, 0, "not a marquee data set image (no MQINTRO1 magic)"};
    if (size != image_file_size) {
        return base::Error{
            name, 0, 0,
            "wrong size: a data set image is " + std::to_string(image_file_size) + " bytes"};
    }
    auto data = std::make_unique<intro::IntroData>();
    // The exact size check above keeps this copy inside `bytes`, given that the struct is
    // intro_data_size bytes long.
    std::memcpy(data.get(), bytes + image_magic.size(), sizeof(intro::IntroData));
    return data;
}

std::vector<std::uint8_t> image_file_bytes(const intro::IntroData& data) {
    std::vector<std::uint8_t> bytes(image_file_size);
    std::memcpy(bytes.data(), image_magic.data(), image_magic.size());
    std::memcpy(bytes.data() + image_magic.size(), &data, sizeof data);
    return bytes;
}

}  // namespace targets
