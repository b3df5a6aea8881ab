// Code page 437, the character set of the PC's text modes and ROM fonts, with the graphic
// symbols that the display shows for codes 0..31 and 127.
#pragma once

#include <cstdint>
#include <optional>

namespace authoring {

// The Unicode character that code page 437 code `code` shows. Code 0 maps to U+0000 and
// code 255 to U+00A0 (no-break space); both display blank.
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 code that shows `c`, or nothing when the code page has no such glyph.
// The exact inverse of cp437_to_unicode.
std::optional<std::uint8_t> unicode_to_cp437(char32_t c);

}  // namespace authoring
