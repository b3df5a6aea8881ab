/*
 * Builds a blank but complete data set by value, zeroing the record first and then setting its
 * starting values field by field.
 */
#include "intro/record.hpp"

#include <cstring>

namespace intro {

IntroData starting_values() {
    IntroData d{};
    d.text_effect = text_fade;
    d.picture_in_effect = 8;
    d.picture_out_effect = 5;
    for (int i = 0; i < cycle_slot_count; ++i) {
        d.cycle.first[i] = 21;
        d.cycle.last[i] = 21;
        d.cycle.speed[i] = 21;
        d.cycle.mode[i] = cycle_off;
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
    s.bounce_mode = bounce_still;
    s.colour_map.fill(39);
    s.scroll_speed = 2;
    s.copy_words = 0;
    s.column_fill = 8;
    s.glyph_offset = 0;
    // Font 3 has selector 0 and height 14 in the default tables below, so it draws on the font
    // bank, which is blank here.
    s.font_number = 3;
    s.font_source = 0;
    s.double_height = 0;
    s.cell_height = 0;
    s.mask_colours[0] = 255;
    // Entry 0 alone can match a colour byte.
    for (int i = 1; i < mask_colour_count; ++i) s.mask_colours[i] = no_mask_colour;
    // Le16 addition wraps, so adding 1 to this gives 0.
    s.text_pos = 0xFFFF;

    d.scroll_text.fill(0);
    // The size less one drops the terminating NUL: five bytes go to offset 0, making the text
    // empty.
    std::memcpy(d.scroll_text.data(), end_marker, sizeof end_marker - 1);

    for (int i = 0; i < font_count; ++i) {
        d.font_table.font_heights[i] = default_font_heights[i];
        d.font_table.font_selectors[i] = default_font_selectors[i];
    }
    for (auto& slot : d.font_bank) slot.fill(0);
    d.picture.palette.fill(0);
    d.picture.pixels.fill(0);
    return d;
}

}  // namespace intro
