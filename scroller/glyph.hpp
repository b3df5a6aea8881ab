// Glyph cell rendering: the font layout, one character into the GlyphStrip, and the
// ColourMap built from the gradient patterns.
//
// The glyph cell is 32 rows of 8 columns; the GlyphStrip is the cell with a margin row above
// and below it (34 rows), one colour index a pixel, 0 for no text.
#pragma once

#include <array>
#include <cstdint>

#include "intro/context.hpp"

namespace scroller {

inline constexpr int cell_rows = 32;
inline constexpr int pattern_count = 9;

using GradientPattern = std::array<std::uint8_t, 256>;

// Entry 8k + c of a pattern (cell row k, column c) is an index into the ColourList.
constexpr GradientPattern make_gradient_pattern(int pattern) {
    GradientPattern p{};
    for (int k = 0; k < cell_rows; ++k) {
        for (int c = 0; c < 8; ++c) {
            int v = 0;
            switch (pattern) {
                case 0:
                    v = 31 - k;
                    break;
                case 1:
                    v = k;
                    break;
                case 2:
                    v = c;
                    break;
                case 3:
                    v = 7 - c;
                    break;
                case 4:
                    v = k + c;
                    break;
                case 5:
                    v = k + 7 - c;
                    break;
                case 6:
                    v = 31 - k + c;
                    break;
                case 7:
                    v = 38 - k - c;
                    break;
                default: {
                    // From the centre out: 0 in rows 15-16, columns 3-4; 18 in the corners.
                    const int vertical = k <= 15 ? 15 - k : k - 16;
                    const int horizontal = c <= 3 ? 3 - c : c - 4;
                    v = vertical + horizontal;
                    break;
                }
            }
            p[std::size_t(8 * k + c)] = std::uint8_t(v);
        }
    }
    return p;
}

inline constexpr std::array<GradientPattern, pattern_count> gradient_patterns = {
    make_gradient_pattern(0), make_gradient_pattern(1), make_gradient_pattern(2),
    make_gradient_pattern(3), make_gradient_pattern(4), make_gradient_pattern(5),
    make_gradient_pattern(6), make_gradient_pattern(7), make_gradient_pattern(8),
};

// ColourList entries that the colour commands fill for each pattern: the number of indices
// a pattern uses for 0..3, the highest index used for 4..8.
inline constexpr std::array<std::uint8_t, pattern_count> pattern_lengths = {32, 32, 8,  8, 38,
                                                                            38, 38, 38, 18};

// A pattern number above 8 is taken as pattern 8 wherever a pattern is looked up.
constexpr std::uint8_t clamp_pattern(std::uint16_t pattern) {
    return pattern < pattern_count ? std::uint8_t(pattern) : std::uint8_t(pattern_count - 1);
}

// The speed the band actually moves at. 2, 4 and 8 stand; any other `scroll_speed` moves at
// the next of them upward, and anything above 8 at 8, so that a shift never reaches past the
// band's 328 columns and glyphs never overlap.
constexpr std::uint16_t band_speed(std::uint16_t scroll_speed) {
    constexpr std::uint8_t by_speed[9] = {2, 2, 2, 4, 4, 8, 8, 8, 8};
    return scroll_speed > 8 ? 8 : by_speed[scroll_speed];
}

// Words moved per band row when the band shifts: (328 - speed) / 2.
constexpr std::uint16_t copy_words_for(std::uint16_t band_speed_value) {
    constexpr std::uint16_t by_speed[9] = {0, 0, 163, 0, 162, 0, 0, 0, 160};
    return by_speed[band_speed(band_speed_value)];
}

// Sets cell_height, font_source, glyph_offset and copy_words from font_number,
// double_height and scroll_speed.
void layout_font(intro::Intro& in);
// Rewrites all 256 ColourMap entries from the ColourList through a gradient pattern.
void build_colour_map(intro::Intro& in, std::uint8_t pattern);
// Rewrites the GlyphStrip with the glyph of `char_code`.
void draw_glyph(intro::Intro& in, std::uint8_t char_code);

}  // namespace scroller
