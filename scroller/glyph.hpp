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

// Entry 8k + c of a pattern (cell row k, column c) is an index into the ColourList: a ramp
// down the rows plus a ramp across the columns, so that the DOS program keeps 160 bytes of
// ramps rather than 2304 of patterns.
inline constexpr int row_ramp_count = 4;
inline constexpr int column_ramp_count = 4;

constexpr std::uint8_t row_ramp_value(int ramp, int k) {
    switch (ramp) {
        case 0:
            return std::uint8_t(31 - k);  // falling
        case 1:
            return std::uint8_t(k);  // rising
        case 2:
            return 0;
        default:
            return std::uint8_t(k <= 15 ? 15 - k : k - 16);  // from the centre out: 0 in rows 15-16
    }
}

constexpr std::uint8_t column_ramp_value(int ramp, int c) {
    switch (ramp) {
        case 0:
            return 0;
        case 1:
            return std::uint8_t(c);  // rising
        case 2:
            return std::uint8_t(7 - c);  // falling
        default:
            return std::uint8_t(c <= 3 ? 3 - c : c - 4);  // from the centre out: 0 in columns 3-4
    }
}

template <int Length, int Count, std::uint8_t (*Value)(int, int)>
constexpr std::array<std::array<std::uint8_t, Length>, Count> make_ramps() {
    std::array<std::array<std::uint8_t, Length>, Count> ramps{};
    for (int r = 0; r < Count; ++r)
        for (int i = 0; i < Length; ++i) ramps[std::size_t(r)][std::size_t(i)] = Value(r, i);
    return ramps;
}

inline constexpr auto row_ramps = make_ramps<cell_rows, row_ramp_count, row_ramp_value>();
inline constexpr auto column_ramps = make_ramps<8, column_ramp_count, column_ramp_value>();

struct PatternRamps {
    std::uint8_t row;
    std::uint8_t column;
};
// 0: 31 - k, 1: k, 2: c, 3: 7 - c, 4: k + c, 5: k + 7 - c, 6: 31 - k + c, 7: 38 - k - c, 8: from
// the centre out, 0 in rows 15-16 and columns 3-4, 18 in the corners.
inline constexpr std::array<PatternRamps, pattern_count> pattern_ramps = {{
    {0, 0},
    {1, 0},
    {2, 1},
    {2, 2},
    {1, 1},
    {1, 2},
    {0, 1},
    {0, 2},
    {3, 3},
}};

// The whole pattern, for the tools.
constexpr GradientPattern make_gradient_pattern(int pattern) {
    GradientPattern p{};
    const PatternRamps r = pattern_ramps[std::size_t(pattern)];
    for (int k = 0; k < cell_rows; ++k)
        for (int c = 0; c < 8; ++c)
            p[std::size_t(8 * k + c)] = std::uint8_t(row_ramps[r.row][std::size_t(k)] +
                                                     column_ramps[r.column][std::size_t(c)]);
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
