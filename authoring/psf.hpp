// Reader for PC screen fonts (PSF version 1 and 2, plain or gzip-compressed), the format of
// the Linux console fonts, limited to glyphs at most 8 pixels wide.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "files/input.hpp"

namespace authoring {

struct PsfFont {
    int version = 0;  // 1 or 2
    int width = 8;    // pixels, 1..8
    int height = 0;   // rows
    int glyph_count = 0;
    // glyph_count * height bytes: one byte a row, bit 7 the leftmost pixel, unused low bits clear.
    std::vector<std::uint8_t> bitmaps;
    // Unicode character -> glyph index, from the font's Unicode table (the first glyph that
    // lists a character wins). Empty when the font has no table.
    std::map<char32_t, int> unicode;

    std::span<const std::uint8_t> glyph(int index) const {
        return std::span<const std::uint8_t>(bitmaps).subspan(std::size_t(index) * height, height);
    }
    // The glyph that shows `c`, if the font's Unicode table lists it.
    std::optional<int> find(char32_t c) const {
        auto it = unicode.find(c);
        if (it == unicode.end()) return std::nullopt;
        return it->second;
    }
};

// Parses a font from the bytes of an uncompressed PSF file; `name` names it in errors.
Result<PsfFont> parse_psf(std::span<const std::uint8_t> bytes, const std::string& name);

// Reads a PSF file, gzip-compressed or not (the inflated size capped as a file's is).
Result<PsfFont> read_psf(const std::string& path,
                         const files::Source& source = files::file_system());

}  // namespace authoring
