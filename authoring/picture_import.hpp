// The picture of a data set from a PNG file.
#pragma once

#include <string>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace authoring {

// An 8-bit DAC-scale component from an 8-bit one: round(v * 63 / 255), the inverse of the
// round(v * 255 / 63) with which frames are written.
constexpr std::uint8_t to_dac(std::uint8_t v) { return std::uint8_t((v * 63 + 127) / 255); }

// Takes an indexed 320x200 PNG of at most 256 colours exactly: its indices become the pixels
// and its palette, brought to 6 bits, the picture's palette (missing entries black).
Result<intro::Picture> import_indexed_picture(const std::string& path);

}  // namespace authoring
