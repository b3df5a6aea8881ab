#include "scroller/glyph.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace scroller {
namespace {

constexpr int max_font_height = 16;
constexpr int first_bank_font = 3;

// For each four bits of a glyph row, four pixels as bytes (the first in the lowest byte, which
// is the first in memory): 0xFF where the bit is set, the leftmost pixel from the highest bit.
static_assert(std::endian::native == std::endian::little);
constexpr std::array<std::uint32_t, 16> nibble_pixels = [] {
    std::array<std::uint32_t, 16> t{};
    for (unsigned n = 0; n < 16; ++n)
        for (unsigned i = 0; i < 4; ++i)
            if (n & (8u >> i)) t[n] |= 0xFFu << (8 * i);
    return t;
}();

}  // namespace

void layout_font(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    // A font number above 7 wraps to a row of the eight-row table (its low three bits).
    const int font = s.font_number & (intro::font_count - 1);
    // Heights outside 1..16 are clamped into it: 256 glyphs then stay within a bank slot and a
    // doubled glyph within the 32-row cell.
    const int height = std::clamp<int>(in.data.font_table.font_heights[font], 1, max_font_height);
    const std::uint8_t selector = std::uint8_t(in.data.font_table.font_selectors[font]);
    if (selector == 0) {
        // Fonts 0..2 have no bank slot of their own; selector 0 there takes slot 0.
        const int slot = std::max(font - first_bank_font, 0);
        s.font_source = in.machine.program_address(in.data.font_bank[std::size_t(slot)].data());
    } else {
        s.font_source = in.machine.rom_font(selector);
    }
    const int cell_height = s.double_height != 0 ? 2 * height : height;
    s.cell_height = std::uint16_t(cell_height);
    s.glyph_offset = std::uint16_t((cell_rows - cell_height) / 2);
    s.copy_words = copy_words_for(s.scroll_speed);
}

// A pattern above 8 builds pattern 8.
void build_colour_map(intro::Intro& in, std::uint8_t pattern) {
    const PatternRamps r = pattern_ramps[clamp_pattern(pattern)];
    const auto& columns = column_ramps[r.column];
    const std::uint8_t* list = in.work.colour_list();
    intro::ColourMap& map = in.data.scroller.colour_map;
    for (std::size_t k = 0; k < std::size_t(cell_rows); ++k) {
        const std::uint8_t* row = list + row_ramps[r.row][k];
        for (std::size_t c = 0; c < columns.size(); ++c) map[8 * k + c] = row[columns[c]];
    }
    in.machine.ram_work(std::uint32_t(map.size()));
}

void draw_glyph(intro::Intro& in, std::uint8_t char_code) {
    const intro::ScrollerState& s = in.data.scroller;
    const bool doubled = s.double_height != 0;
    // layout_font keeps the font's own height within 1..16; a stored cell_height beyond that
    // is clamped the same way, so that at most 17 glyph bytes are ever read.
    const int height = std::min<int>(doubled ? s.cell_height / 2 : s.cell_height, max_font_height);
    const int cell_height = doubled ? 2 * height : height;
    const int offset = s.glyph_offset;

    // The glyph's bytes and the one after it, which the odd-offset doubled form shows in its
    // last row. That byte is whatever the machine's memory holds next: the next glyph's top
    // row, or after the last glyph of a font the byte that follows the font's 256 glyphs. For
    // a bank font that is still within its slot (a font that form can reach is at most 15
    // rows high); for a ROM set it is the first byte of the next set. Font 0, the 8x8 set of
    // codes 0..127, likewise shows the ROM bytes after it for codes 128..255.
    std::uint8_t glyph[max_font_height + 1] = {};
    const std::uint32_t source = s.font_source;
    const machine::FarPtr first =
        (source & 0xFFFF0000u) |
        std::uint16_t(source + std::uint32_t(char_code) * std::uint32_t(height));
    in.machine.read_far(first, glyph, std::uint32_t(height + 1));

    intro::GlyphStrip& strip = in.work.strip;
    for (auto& row : strip) row.fill(0);
    int byte = 0;
    for (int j = 0; j < cell_height; ++j) {
        const int cell_row = offset + j;
        // Rows that would fall past the cell (an offset set too low by the glyph-offset
        // command) are dropped: the margin row 33 stays clear and ColourMap indices stay in
        // 0..255.
        if (cell_row >= cell_rows) break;
        const std::uint8_t bits = glyph[byte];
        const std::uint8_t* colours = &s.colour_map[std::size_t(8 * cell_row)];
        std::uint8_t* out = strip[std::size_t(cell_row + 1)].data();
        // Pixel c takes its colour where bit 7 - c is set: four pixels at a time, the colours
        // under a mask of whole bytes.
        std::uint32_t left, right;
        std::memcpy(&left, colours, 4);
        std::memcpy(&right, colours + 4, 4);
        left &= nibble_pixels[bits >> 4];
        right &= nibble_pixels[bits & 15];
        std::memcpy(out, &left, 4);
        std::memcpy(out + 4, &right, 4);
        const int n = cell_row + 1;
        if (!(doubled && (n & 1))) ++byte;
    }
    in.machine.ram_work(std::uint32_t(sizeof strip));
}

}  // namespace scroller
