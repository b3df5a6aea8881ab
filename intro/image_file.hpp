// Data set images on disk (.mqi): their bytes are targets/image_bytes.hpp's; here they are read
// from and written to files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "intro/record.hpp"

namespace intro {

// Reads a whole image (a regular file, or a pipe, or "-" for standard input); on any fault
// gives an error naming the file, and no data.
base::Result<std::unique_ptr<IntroData>> read_image(const std::string& path);
// Writes an image through a temporary file renamed into place (files/output.hpp), so a
// failure leaves no half-written file.
base::Result<base::Ok> write_image(const std::string& path, const IntroData& data);

}  // namespace intro
