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

// Eight pixels in one word: each byte of the result is 0xFF where that byte of `x` is not 0,
// else 0. The low seven bits are added within each byte, so no carry crosses into the next.
constexpr std::uint64_t low7 = 0x7F7F'7F7F'7F7F'7F7FULL;
constexpr std::uint64_t high1 = 0x8080'8080'8080'8080ULL;
constexpr std::uint64_t ones = 0x0101'0101'0101'0101ULL;

std::uint64_t nonzero_bytes(std::uint64_t x) {
    const std::uint64_t high = (((x & low7) + low7) | x) & high1;
    return (high >> 7) * 0xFF;
}

// The mask colours that can match a pixel, each repeated in all eight bytes of a word.
struct MaskSet {
    std::uint64_t repeated[intro::mask_colour_count];
    int count;

    explicit MaskSet(const intro::MaskColours& colours) : repeated{}, count(0) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::uint16_t m = colours[i];
            if (m <= 255) repeated[count++] = ones * m;
        }
    }

    // 0xFF in each byte of `picture` that shows a mask colour.
    std::uint64_t matches(std::uint64_t picture) const {
        std::uint64_t hit = 0;
        for (int i = 0; i < count; ++i) hit |= ~nonzero_bytes(picture ^ repeated[i]);
        return hit;
    }
};

// Text pixels (non-zero) of columns left..right-1 over the picture row, except where the
// picture shows a mask colour. Eight columns at a time: most of a row is blank and is passed
// over in one test.
void overlay_row(const std::uint8_t* text, std::uint8_t* out, int left, int right,
                 const MaskSet& masks) {
    int x = left;
    for (; right - x >= 8; x += 8) {
        std::uint64_t t;
        std::memcpy(&t, text + x, 8);
        if (t == 0) continue;
        std::uint64_t o;
        std::memcpy(&o, out + x, 8);
        const std::uint64_t take = nonzero_bytes(t) & ~masks.matches(o);
        o = (t & take) | (o & ~take);
        std::memcpy(out + x, &o, 8);
    }
    for (; x < right; ++x) {
        const std::uint8_t t = text[x];
        if (t != 0 && masks.matches(ones * out[x]) == 0) out[x] = t;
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
        const MaskSet masks(s.mask_colours);
        for (int r = 0; r < intro::band_rows; ++r) {
            overlay_row(w.band[std::size_t(r)].data(),
                        w.composite.data() + std::size_t(r) * intro::screen_width, left, right,
                        masks);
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
