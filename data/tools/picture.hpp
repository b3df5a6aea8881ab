// The title picture of the intro: a night street with a shop whose small LED sign is the
// scroll text's window, under a rooftop billboard with the product name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/virtual/dac.hpp"

namespace tools {

struct Picture {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    std::vector<std::uint8_t> pixels;                  // kWidth * kHeight palette indices
    std::vector<std::array<std::uint8_t, 3>> palette;  // 256 entries, 6 bits a component (0..63)
};

// The window the scroll text shows through and the rows its glyphs take.
inline constexpr int kWindowLeft = 169, kWindowRight = 214;  // inclusive
inline constexpr int kBandTop = 127, kBandBottom = 160;      // inclusive
inline constexpr int kGlyphTop = 137, kGlyphBottom = 150;    // inclusive
// The palette entry the text is drawn in by default: a bright LED amber.
inline constexpr int kTextColour = 39;
// Palette entries 0..kColours-1 are used; the rest are black and unused.
inline constexpr int kColours = 140;

// Draws the picture. Deterministic.
Picture draw_picture();

// What is wrong with `p` as the title picture (empty if nothing): the size, the number of
// colours used, entry 0 black, entry 255 unused, a bright text colour and dark window.
std::vector<std::string> check_picture(const Picture& p);

// A 6-bit DAC component to 8 bits and back, rounding to nearest: exact inverses on 0..63.
constexpr std::uint8_t to_8bit(int v6) {
    return vpc::dac_to_8bit(std::uint8_t(v6));
}
constexpr std::uint8_t to_6bit(int v8) {
    return vpc::dac_from_8bit(std::uint8_t(v8));
}

}  // namespace tools
