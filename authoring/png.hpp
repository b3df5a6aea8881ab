// Reading and writing PNG images for the tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/result.hpp"

namespace authoring {

struct Image {
    int width = 0;
    int height = 0;
    bool indexed = false;
    // When indexed: one palette index a pixel, row by row.
    std::vector<std::uint8_t> pixels;
    // When indexed: the PNG palette, 8 bits a component, as many entries as the file has.
    std::vector<std::array<std::uint8_t, 3>> palette;
    // When not indexed: 8-bit red, green, blue a pixel, row by row, alpha composited on black.
    std::vector<std::uint8_t> rgb;
};

// Reads any PNG. Palette images keep their indices (and ignore transparency); all others are
// converted to 8-bit RGB.
Result<Image> read_png(const std::string& path);

// Writes an 8-bit palette image. Every pixel must index an entry of `palette` (at most 256).
Result<Ok> write_png_indexed(const std::string& path, int width, int height,
                             const std::vector<std::uint8_t>& pixels,
                             const std::vector<std::array<std::uint8_t, 3>>& palette);

// Writes an 8-bit RGB image: 3 bytes a pixel, row by row.
Result<Ok> write_png_rgb(const std::string& path, int width, int height,
                         const std::vector<std::uint8_t>& rgb);

}  // namespace authoring
