// The character sets the converters make from the console fonts: the three ROM fonts of the
// virtual VGA and the Terminus bank font, each in code page 437 order, one byte a glyph row,
// bit 7 the leftmost pixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "authoring/result.hpp"

namespace tools {

struct FontSet {
    std::string output;  // file name, relative to the data directory
    int height = 0;      // rows a glyph
    int codes = 256;     // codes 0..codes-1
    std::vector<std::string>
        sources;  // font files, relative to the fonts directory; first match wins
    // (source, character) pairs not to take: glyphs a font lists under the wrong character.
    std::vector<std::pair<std::string, char32_t>> skip = {};
};

// Characters a font may list in place of the code page's own `c`, for shapes that Unicode
// encodes twice: the pointers, sharp s / beta, the sums, micro / mu, ohm / omega and so on.
std::vector<char32_t> alternatives(char32_t c);

// The four sets: data/rom/vga_8x8.bin, vga_8x14.bin, vga_8x16.bin and data/fonts/bank0_8x14.bin.
const std::vector<FontSet>& font_sets();

// The directory Debian installs the console fonts into.
inline constexpr const char* kConsoleFontsDir = "/usr/share/consolefonts";

struct Converted {
    std::vector<std::uint8_t> bytes;  // codes * height
    std::vector<std::string> notes;   // one line a code that no source font has
    std::vector<int> taken;           // glyphs taken from each source, in the set's order
};

// Builds `set` from the fonts in `fonts_dir`. Codes 0, 32 and 255 are blank. Every other code
// takes the first source glyph that draws its character (or an alternative) and no other
// character of the code page: an empty glyph, or one the source also lists for another code
// (double box lines drawn single, pointers drawn as arrows), counts as missing. A code no
// source has is left blank and named in `notes`, as are codes that come out alike; a source
// that cannot be read, or has the wrong glyph size, is an error.
authoring::Result<Converted> convert(const FontSet& set, const std::string& fonts_dir);

// The pairs of codes (a < b, neither of them 0, 32 or 255) whose glyphs in `bytes`, a set of
// `height` rows a glyph, are the same.
std::vector<std::pair<int, int>> same_glyphs(std::span<const std::uint8_t> bytes, int height);

}  // namespace tools
