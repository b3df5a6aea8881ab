#include "scroller/band.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "machine/machine.hpp"
#include "machine/profile.hpp"
#include "machine/word.hpp"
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
    machine::profile::mark(machine::profile::Part::glyph);
    // Read after the commands: a speed command takes effect in this very shift.
    const int speed = band_speed(s.scroll_speed);
    // 2 x copy_words is 328 - speed within the limits; a stored copy_words is never allowed to
    // reach past the end of a row.
    const std::size_t bytes = std::min<std::size_t>(2u * std::size_t(s.copy_words),
                                                    std::size_t(intro::band_width - speed));
    for (auto& row : w.band) in.machine.block_move(row.data(), row.data() + speed, bytes);
    s.column_fill += speed;
    machine::profile::mark(machine::profile::Part::shift);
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

// One word of pixels (four on the 386, eight elsewhere), each byte a pixel.
using Word = machine::Word;
constexpr int word_bytes = int(sizeof(Word));
constexpr Word ones = Word(~Word(0)) / 0xFF;  // 01h in every byte
constexpr Word low7 = ones * 0x7F;
constexpr Word high1 = ones * 0x80;

// Each byte of the result is 0xFF where that byte of `x` is not 0, else 0. The low seven bits
// are added within each byte, so no carry crosses into the next; 80h - 01h is 7Fh in each byte
// that has its top bit, again without a borrow across bytes.
[[gnu::always_inline]] inline Word nonzero_bytes(Word x) {
    const Word high = (((x & low7) + low7) | x) & high1;
    return (high - (high >> 7)) | high;
}

// The three ways of telling which picture pixels show a mask colour: `shows(pixel)`, whether
// text covers that picture pixel, and for the first two `misses(word)`, 0xFF in each byte of
// the word that shows none.

// No mask colours: the text covers every picture pixel.
struct NoMasks {
    [[gnu::always_inline]] Word misses(Word) const { return Word(~Word(0)); }
    bool shows(std::uint8_t) const { return true; }
};

// One mask colour, compared with a whole word at a time.
struct OneMask {
    std::uint8_t colour;
    Word repeated;

    explicit OneMask(std::uint8_t c) : colour(c), repeated(Word(ones * c)) {}
    [[gnu::always_inline]] Word misses(Word picture) const {
        return nonzero_bytes(picture ^ repeated);
    }
    bool shows(std::uint8_t pixel) const { return pixel != colour; }
};

// Several: a table of the 256 colours, looked up for each pixel that has text, which costs
// less than a comparison of the whole word with each of them.
struct MaskTable {
    std::uint8_t masked[256];  // 1 for a mask colour, else 0

    explicit MaskTable(const intro::MaskColours& colours) : masked{} {
        for (std::uint16_t m : colours)
            if (m <= 255) masked[m] = 1;
    }
    bool shows(std::uint8_t pixel) const { return masked[pixel] == 0; }

    // The pixels of one word, each on its own (written out, not a loop).
    template <std::size_t... i>
    [[gnu::always_inline]] void overlay_word(const std::uint8_t* text, std::uint8_t* out,
                                             std::index_sequence<i...>) const {
        ((text[i] != 0 && shows(out[i]) ? void(out[i] = text[i]) : void()), ...);
    }
};

// Text pixels (non-zero) of columns left..right-1 over the picture rows, except where the
// picture shows a mask colour. A word of columns at a time: most of a row is blank and is
// passed over in one test.
template <class Masks>
void overlay(intro::WorkAreas& w, int left, int right, const Masks& masks) {
    const int words_end = left + (right - left) / word_bytes * word_bytes;
    for (int r = 0; r < intro::band_rows; ++r) {
        const std::uint8_t* text = w.band[std::size_t(r)].data();
        std::uint8_t* out = w.composite.data() + std::size_t(r) * intro::screen_width;
        int x = left;
        for (; x != words_end; x += word_bytes) {
            Word t;
            std::memcpy(&t, text + x, sizeof t);
            if (t == 0) continue;
            if constexpr (std::is_same_v<Masks, MaskTable>) {
                masks.overlay_word(text + x, out + x, std::make_index_sequence<word_bytes>{});
            } else {
                Word o;
                std::memcpy(&o, out + x, sizeof o);
                const Word take = Word(nonzero_bytes(t) & masks.misses(o));
                o = Word(o ^ ((o ^ t) & take));
                std::memcpy(out + x, &o, sizeof o);
            }
        }
        for (; x < right; ++x)
            if (text[x] != 0 && masks.shows(out[x])) out[x] = text[x];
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
    machine::profile::mark(machine::profile::Part::picture_copy);

    // A window reaching past column 320 is cut at 320; an empty or inverted one shows no text.
    const int left = s.window_left;
    const int right = std::min<int>(s.window_right, intro::screen_width);
    if (left < right) {
        int count = 0;
        std::uint8_t colour = 0;
        for (std::uint16_t m : s.mask_colours) {
            if (m <= 255) {
                ++count;
                colour = std::uint8_t(m);
            }
        }
        if (count == 0)
            overlay(w, left, right, NoMasks{});
        else if (count == 1)
            overlay(w, left, right, OneMask(colour));
        else
            overlay(w, left, right, MaskTable(s.mask_colours));
        in.machine.ram_work(std::uint32_t(intro::band_rows * (right - left)));
    }

    machine::profile::mark(machine::profile::Part::overlay);
    in.machine.wait_retrace();
    machine::profile::mark(machine::profile::Part::retrace_wait_2);
    in.machine.write_memory(machine::frame_buffer_address + first, w.composite.data(),
                            std::uint32_t(composite_bytes));
    machine::profile::mark(machine::profile::Part::screen_write);
}

// The colour is widened to 16 bits, so entries above 255 never match.
bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour) {
    for (std::uint16_t m : data.scroller.mask_colours) {
        if (m == colour) return true;
    }
    return false;
}

}  // namespace scroller
