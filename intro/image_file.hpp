// Data set images on disk (.mqi): the 8 bytes "MQINTRO1", then the record's 102665 bytes. And
// the data set inside a built intro program, behind its marker (intro/embedded.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "intro/record.hpp"

namespace intro {

inline constexpr std::array<char, 8> image_magic = {'M', 'Q', 'I', 'N', 'T', 'R', 'O', '1'};
inline constexpr std::size_t image_file_size = image_magic.size() + intro_data_size;

// The data set of an image's bytes; on any fault gives an error naming `name`, and no data.
base::Result<std::unique_ptr<IntroData>> image_from_bytes(const std::string& name,
                                                          const std::uint8_t* bytes,
                                                          std::size_t size);
// Reads a whole image (a regular file, or a pipe, or "-" for standard input); on any fault
// gives an error naming the file, and no data.
base::Result<std::unique_ptr<IntroData>> read_image(const std::string& path);
// The bytes of an image file of `data`: the magic, then the record.
inline std::vector<std::uint8_t> image_bytes(const IntroData& data) {
    std::vector<std::uint8_t> bytes(image_magic.begin(), image_magic.end());
    const auto* record = reinterpret_cast<const std::uint8_t*>(&data);
    bytes.insert(bytes.end(), record, record + intro_data_size);
    return bytes;
}
// Writes an image through a temporary file renamed into place (files/output.hpp), so a
// failure leaves no half-written file.
base::Result<base::Ok> write_image(const std::string& path, const IntroData& data);

// Where the data set marker occurs in the bytes of a program.
std::vector<std::size_t> find_image_markers(const std::vector<std::uint8_t>& bytes);
// The data set of a built intro, read from the program's bytes; `name` names the program in
// the errors: the marker not exactly once, or the data set cut short.
base::Result<std::unique_ptr<IntroData>> read_built_intro(const std::vector<std::uint8_t>& program,
                                                          const std::string& name);
// Puts `data` in place of a built intro's data set, in the program's bytes; the same errors.
base::Result<base::Ok> patch_built_intro(std::vector<std::uint8_t>& program, const IntroData& data,
                                         const std::string& name);

}  // namespace intro
