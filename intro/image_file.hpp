// Data set images on disk (.mqi): the 8 bytes "MQINTRO1", then the record's 102665 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace intro {

inline constexpr std::array<char, 8> image_magic = {'M', 'Q', 'I', 'N', 'T', 'R', 'O', '1'};
inline constexpr std::size_t image_file_size = image_magic.size() + intro_data_size;

// The data set of an image's bytes; on any fault gives an error naming `name`, and no data.
authoring::Result<std::unique_ptr<IntroData>> image_from_bytes(const std::string& name,
                                                               const std::uint8_t* bytes,
                                                               std::size_t size);
// Reads a whole image (a regular file, or a pipe, or "-" for standard input); on any fault
// gives an error naming the file, and no data.
authoring::Result<std::unique_ptr<IntroData>> read_image(const std::string& path);
// Writes an image through a temporary file renamed into place (files/output.hpp), so a
// failure leaves no half-written file.
authoring::Result<authoring::Ok> write_image(const std::string& path, const IntroData& data);

}  // namespace intro
