#include "intro/record.hpp"

#include <cstring>

namespace intro {

IntroData starting_values() {
    IntroData d{};
    d.text_effect = 1;
    d.picture_in_effect = 8;
    d.picture_out_effect = 5;
    for (int i = 0; i < cycle_slot_count; ++i) {
        d.cycle.first[i] = 21;
        d.cycle.last[i] = 21;
        d.cycle.speed[i] = 21;
        d.cycle.mode[i] = 2;
        d.cycle.count[i] = 0;
    }
    d.music_on = 0;
    d.song.fill(0);

    ScrollerState& s = d.scroller;
    s.band_y = 127;
    s.band_top = 127;
    s.band_bottom = 153;
    s.window_left = 169;
    s.window_right = 215;
    s.bounce_mode = 4;
    s.colour_map.fill(39);
    s.scroll_speed = 2;
    s.copy_words = 0;
    s.column_fill = 8;
    s.glyph_offset = 0;
    s.font_number = 3;
    s.font_source = 0;
    s.double_height = 0;
    s.cell_height = 0;
    s.mask_colours[0] = 255;
    for (int i = 1; i < mask_colour_count; ++i) s.mask_colours[i] = 277;
    s.text_pos = 0xFFFF;

    d.scroll_text.fill(0);
    std::memcpy(d.scroll_text.data(), end_marker, sizeof end_marker - 1);

    static constexpr std::uint16_t heights[font_count] = {8, 14, 16, 14, 16, 16, 16, 16};
    static constexpr std::uint16_t selectors[font_count] = {3, 2, 6, 0, 6, 6, 6, 6};
    for (int i = 0; i < font_count; ++i) {
        d.font_table.font_heights[i] = heights[i];
        d.font_table.font_selectors[i] = selectors[i];
    }
    for (auto& slot : d.font_bank) slot.fill(0);
    d.picture.palette.fill(0);
    d.picture.pixels.fill(0);
    return d;
}

}  // namespace intro
