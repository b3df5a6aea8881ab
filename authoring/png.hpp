// Reading and writing PNG images for the tools.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "files/input.hpp"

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

// A PNG's samples as its decoder gives them, before any conversion: rows deinterlaced, one
// byte a sample at bit depths 1 to 8 (unpacked, not scaled), two (big-endian) at 16.
struct PngSamples {
    int width = 0;
    int height = 0;
    int colour_type = 0;  // as in the header: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int depth = 8;        // bits a sample
    std::vector<std::uint8_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;
    // The one transparent colour of a grey (one value) or RGB (three) image; empty if none.
    std::vector<std::uint16_t> transparent;
};

// Pixels an image may have: 8192 x 4096, a large photograph. The decoded image is held whole,
// so a small file that claims a huge image is refused before anything of that size is made.
inline constexpr std::uint64_t max_png_pixels = std::uint64_t(1) << 25;
// The widest and highest image read.
inline constexpr int max_png_side = 16384;

// The picture of the samples, whichever decoder gave them: palette images keep their indices
// (and ignore transparency); all others become 8-bit RGB, alpha composited on black.
Image image_from_samples(const PngSamples& s);

// Decodes a PNG held in memory; `name` names it in errors. Natively libpng (png.cpp), in the
// browser the host's decoder (studio/host_codecs.cpp), both through image_from_samples.
Result<Image> decode_png(std::span<const std::uint8_t> bytes, const std::string& name);

// Reads and decodes any PNG.
Result<Image> read_png(const std::string& path, const files::Source& source = files::file_system());

// Writes an 8-bit palette image. Every pixel must index an entry of `palette` (at most 256).
Result<Ok> write_png_indexed(const std::string& path, int width, int height,
                             const std::vector<std::uint8_t>& pixels,
                             const std::vector<std::array<std::uint8_t, 3>>& palette);

// Writes an 8-bit RGB image: 3 bytes a pixel, row by row.
Result<Ok> write_png_rgb(const std::string& path, int width, int height,
                         const std::vector<std::uint8_t>& rgb);

}  // namespace authoring
