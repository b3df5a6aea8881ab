// An image file's bytes (.mqi): the 8 bytes "MQINTRO1", then the data set record's 102665
// bytes. Bytes in, bytes out: no file system, so that every host (the marquee program, the
// browser toolkit) gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "intro/record.hpp"

namespace targets {

inline constexpr std::array<char, 8> image_magic = {'M', 'Q', 'I', 'N', 'T', 'R', 'O', '1'};
inline constexpr std::size_t image_file_size = image_magic.size() + intro::intro_data_size;

// Whether `bytes` begin with the image magic.
bool has_image_magic(const std::uint8_t* bytes, std::size_t size);
// The data set of an image's bytes; on any fault an error naming `name`, and no data.
base::Result<std::unique_ptr<intro::IntroData>> image_from_bytes(const std::string& name,
                                                                 const std::uint8_t* bytes,
                                                                 std::size_t size);
// The image file's bytes of `data`.
std::vector<std::uint8_t> image_file_bytes(const intro::IntroData& data);

}  // namespace targets
