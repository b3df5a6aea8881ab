// Bank fonts from font files: PSF (1 and 2), BDF, a PNG glyph sheet, or a raw bank slot image,
// each made into 256 glyphs of code page 437, one byte a row, bit 7 leftmost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "files/input.hpp"

namespace authoring {

struct BankFont {
    int height = 0;                   // rows, 1..16
    std::vector<std::uint8_t> bytes;  // 256 * height
    int missing = 0;                  // codes the font had no glyph for (left blank)
    bool left_aligned = false;        // a proportional BDF font, placed at the cells' left
    std::string summary() const;
};

// By the file's name: .psf / .psf.gz, .bdf, .png, and anything else as a raw slot image of
// 256 glyphs (a size of 256 times the height). Fonts with a Unicode table (PSF) or Unicode
// encodings (BDF) are put in code page 437 order; others keep their glyph order.
Result<BankFont> import_font(const std::string& path,
                             const files::Source& source = files::file_system());

Result<BankFont> parse_bdf(std::string_view text, const std::string& file);

}  // namespace authoring
