#include "scroller/band.hpp"

#include <algorithm>
#include <cstring>

#include "machine/machine.hpp"
#include "scroller/commands.hpp"
#include "scroller/glyph.hpp"

namespace scroller {
namespace {

constexpr int glyph_column = intro::screen_width;  // where each new glyph enters
constexpr std::size_t composite_bytes = std::size_t(intro::band_rows) * intro::screen_width;

}  // namespace

void scroll_step(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    intro::WorkAreas& w = in.work;
    if (s.column_fill >= 7) {
        TextChar t = run_commands(in, next_text_char(in));
        if (t.end) {
            t.character = ' ';
            s.text_pos = 0xFFFF;
        }
        draw_glyph(in, t.character);
        for (int r = 0; r < intro::band_rows; ++r) {
            std::memcpy(&w.band[std::size_t(r)][glyph_column], w.strip[std::size_t(r)].data(),
                        intro::strip_width);
        }
        in.machine.ram_work(std::uint32_t(sizeof w.strip));
        s.column_fill = 0;
    }
    // Read after the commands: a speed command takes effect in this very shift.
    const int speed = band_speed(s.scroll_speed);
    // 2 x copy_words is 328 - speed within the limits; a stored copy_words is never allowed to
    // reach past the end of a row.
    const std::size_t bytes = std::min<std::size_t>(2u * std::size_t(s.copy_words),
                                                    std::size_t(intro::band_width - speed));
    for (auto& row : w.band) in.machine.block_move(row.data(), row.data() + speed, bytes);
    s.column_fill += speed;
}

// All comparisons are unsigned 16-bit. The turning step puts band_y back where it was, so a
// moving band stays two passes on each end row.
void bounce_step(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    if (s.bounce_mode == intro::bounce_still) return;
    if (s.bounce_mode == intro::bounce_down) {
        s.band_y += 1;
        if (s.band_y >= s.band_bottom) {
            s.bounce_mode = intro::bounce_up;
            s.band_y -= 1;
        }
        return;
    }
    // An upward step from row 0 would wrap to row 65535: it turns the band instead, as if row
    // 0 were its top limit.
    if (s.band_y == 0) {
        s.bounce_mode = intro::bounce_down;
        return;
    }
    s.band_y -= 1;
    if (s.band_y <= s.band_top) {
        s.bounce_mode = intro::bounce_down;
        s.band_y += 1;
    }
}

namespace {

// Text pixels (non-zero) of columns left..right-1 over the picture row, except where the
// picture shows a mask colour.
// Most of a row is blank: eight columns without text are passed over at once.
void overlay_row(const std::uint8_t* text, std::uint8_t* out, int left, int right,
                 const bool* masked) {
    int x = left;
    while (x < right) {
        if (right - x >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, text + x, 8);
            if (eight == 0) {
                x += 8;
                continue;
            }
        }
        const int end = std::min(x + 8, right);
        for (; x < end; ++x) {
            const std::uint8_t t = text[x];
            if (t != 0 && !masked[out[x]]) out[x] = t;
        }
    }
}

}  // namespace

void composite_and_show(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    intro::WorkAreas& w = in.work;
    // A band_y below row 166 is drawn on rows 166..199, so that its rows stay on the screen
    // and in the Picture; band_y itself is left as the bounce made it.
    const std::uint32_t top = std::min<std::uint16_t>(s.band_y, lowest_band_row);
    const std::uint32_t first = top * intro::screen_width;
    in.machine.block_move(w.composite.data(), in.data.picture.pixels.data() + first,
                          composite_bytes);

    // A window reaching past column 320 is cut at 320; an empty or inverted one shows no text.
    const int left = s.window_left;
    const int right = std::min<int>(s.window_right, intro::screen_width);
    if (left < right) {
        // is_mask_colour answered once for each of the 256 colours.
        bool masked[256];
        for (int c = 0; c < 256; ++c) masked[c] = false;
        for (std::uint16_t m : s.mask_colours) {
            if (m < 256) masked[m] = true;
        }
        for (int r = 0; r < intro::band_rows; ++r) {
            overlay_row(w.band[std::size_t(r)].data(),
                        w.composite.data() + std::size_t(r) * intro::screen_width, left, right,
                        masked);
        }
        in.machine.ram_work(std::uint32_t(intro::band_rows * (right - left)));
    }

    in.machine.wait_retrace();
    in.machine.write_memory(machine::frame_buffer_address + first, w.composite.data(),
                            std::uint32_t(composite_bytes));
}

// The colour is widened to 16 bits, so entries above 255 never match.
bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour) {
    for (std::uint16_t m : data.scroller.mask_colours) {
        if (m == colour) return true;
    }
    return false;
}

}  // namespace scroller
