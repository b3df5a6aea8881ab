#include "scroller/band.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
constexpr std::uint32_t screen_rows = 200;
constexpr std::size_t composite_bytes = std::size_t(intro::band_rows) * intro::screen_width;

// One word of pixels (four on the 386, eight elsewhere), each byte a pixel; as bits, a column
// a bit, a word holds those of 32 or 64 columns.
using Word = machine::Word;
constexpr int word_bytes = int(sizeof(Word));
constexpr int word_bits = 8 * word_bytes;
static_assert(intro::band_width % 8 == 0 &&
              intro::band_bits_bytes >=
                  (intro::band_width / 8 + word_bytes - 1) / word_bytes * word_bytes + word_bytes);

// Every machine of the intro is little-endian: bit i of a loaded word is bit i % 8 of byte i / 8.
static_assert(std::endian::native == std::endian::little);
template <class T = Word>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(std::uint8_t* p, Word v) {
    std::memcpy(p, &v, sizeof v);
}

// Bit i set where pixel i of the four is not 0: the top bit of each byte of nonzero_bytes,
// gathered.
std::uint32_t pixel_bits4(std::uint32_t x) {
    const std::uint32_t high = (((x & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | x) & 0x80808080u;
    return (high >> 7 | high >> 14 | high >> 21 | high >> 28) & 15u;
}

// Bit i set where pixel i of the eight is not 0.
std::uint8_t pixel_bits(const std::uint8_t* pixels) {
    return std::uint8_t(pixel_bits4(load<std::uint32_t>(pixels)) |
                        pixel_bits4(load<std::uint32_t>(pixels + 4)) << 4);
}

// The band shift in the row's bits: columns 0..n-1 take those `speed` (2, 4 or 8) further
// right, the rest stay, as the band's own bytes do. A word at a time, from the left, so that each
// word is read before it is written: one double shift a word.
void shift_bits(std::uint8_t* p, int speed, int n) {
    if (speed == 8 && n % 8 == 0) {  // whole bytes
        std::memmove(p, p + 1, std::size_t(n / 8));
        return;
    }
    int k = 0;
    for (; k + word_bits <= n; k += word_bits, p += word_bytes)
        store(p, Word(load(p) >> speed | load(p + word_bytes) << (word_bits - speed)));
    if (k < n) {
        const Word moved = Word(~Word(0)) >> (word_bits - (n - k));
        const Word old = load(p);
        store(p, Word(((old >> speed | load(p + word_bytes) << (word_bits - speed)) & moved) |
                      (old & ~moved)));
    }
}

// Rows without text keep their bits; in the others the shift reaches no further than the text,
// as the columns past it are 0 and take 0s.
void shift_band_bits(intro::BandBits& b, int speed, int n) {
    for (std::size_t r = 0; r < b.bits.size(); ++r) {
        const int end = b.end[r];
        if (end == 0) continue;
        std::uint8_t* row = b.bits[r].data();
        shift_bits(row, speed, std::min(n, end));
        // Text in columns m and up stays where it is when the shift does not reach it.
        b.end[r] = std::uint16_t(end > n ? end : std::max(0, end - speed));
    }
}

}  // namespace

void sync_band_bits(intro::WorkAreas& w) {
    for (std::size_t r = 0; r < w.band.size(); ++r) {
        auto& bits = w.band_bits.bits[r];
        bits.fill(0);
        for (int k = 0; k < intro::band_width / 8; ++k)
            bits[std::size_t(k)] = pixel_bits(w.band[r].data() + 8 * k);
        int end = intro::band_width;
        while (end > 0 && w.band[r][std::size_t(end - 1)] == 0) --end;
        w.band_bits.end[r] = std::uint16_t(end);
    }
}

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
            if (!band_bits_kept) continue;
            const std::uint8_t* strip = w.strip[std::size_t(r)].data();
            const std::uint8_t bits =
                (load<std::uint32_t>(strip) | load<std::uint32_t>(strip + 4)) == 0
                    ? std::uint8_t(0)
                    : pixel_bits(strip);
            w.band_bits.bits[std::size_t(r)][glyph_column / 8] = bits;
            if (bits != 0) w.band_bits.end[std::size_t(r)] = intro::band_width;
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
    if (band_bits_kept) shift_band_bits(w.band_bits, speed, int(bytes));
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

    MaskTable() = default;
    explicit MaskTable(const intro::MaskColours& colours) { set(colours); }
    void set(const intro::MaskColours& colours) {
        std::memset(masked, 0, sizeof masked);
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

// Text pixels (non-zero) of columns left..right-1 over the picture rows of band rows
// first..end-1, except where the picture shows a mask colour. A word of columns at a time: most
// of a row is blank and is passed over in one test.
template <class Masks>
void overlay_rows(intro::WorkAreas& w, int first, int end, int left, int right,
                  const Masks& masks) {
    const int words_end = left + (right - left) / word_bytes * word_bytes;
    for (int r = first; r < end; ++r) {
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

// The mask rows: which pixels of a picture row show a mask colour, a bit a pixel (bit i of byte
// k: column 8k + i). A band row whose picture row has them takes the text where the band's bits
// are set and the mask bits are not: the picture's pixels are not looked at.

constexpr int group = 8;  // columns of one byte of mask bits
static_assert(word_bytes == 4 || word_bytes == 8);
static_assert(intro::mask_list_size == intro::mask_colour_count);

// 0xFF in byte i where bit i is set.
constexpr std::array<std::uint32_t, 16> nibble_bytes = [] {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t n = 0; n < 16; ++n)
        for (std::uint32_t i = 0; i < 4; ++i)
            if (n >> i & 1) t[n] |= 0xFFu << (8 * i);
    return t;
}();

// The window's columns, a bit a column, a word of bits for each word_bits columns.
using WindowBits = std::array<Word, (intro::screen_width + word_bits - 1) / word_bits>;

Word low_bits(int n) {
    return n >= word_bits ? Word(~Word(0)) : n <= 0 ? Word(0) : Word(Word(Word(1) << n) - 1u);
}

[[maybe_unused]] WindowBits window_bits(int left, int right) {
    WindowBits w{};
    for (std::size_t k = 0; k < w.size(); ++k) {
        const int at = int(word_bits * k);
        w[k] = Word(low_bits(right - at) & ~low_bits(left - at));
    }
    return w;
}

// The words of a word's worth of columns that take text bytes: word j under bits
// j * word_bytes up.
template <std::size_t... j>
[[gnu::always_inline]] inline void lay_columns(const std::uint8_t* text, std::uint8_t* out,
                                               Word take, std::index_sequence<j...>) {
    auto lay = [&](std::size_t at, std::uint32_t bits) {
        if (bits == 0) return;
        Word bytes;
        if constexpr (word_bytes == 4) {
            bytes = nibble_bytes[bits];
        } else {
            bytes = Word(nibble_bytes[bits & 15u]) | Word(nibble_bytes[bits >> 4])
                                                         << (4 * word_bytes);
        }
        Word t, o;
        std::memcpy(&t, text + at, sizeof t);
        std::memcpy(&o, out + at, sizeof o);
        o = Word(o ^ ((o ^ t) & bytes));
        std::memcpy(out + at, &o, sizeof o);
    };
    (lay(j * word_bytes, std::uint32_t(take >> (j * word_bytes)) & ((1u << word_bytes) - 1u)), ...);
}

// The mask bits of a row where no mask colour shows.
constexpr std::array<std::uint8_t, intro::screen_width / group + word_bytes> open_row{};

// Band row r over its picture row whose mask bits are `masked`: a word's worth of columns at a
// time take the text where the band's bits are set, the mask bits are not and the window is;
// such columns without a bit are passed over in one test, and the row no further than its text.
[[maybe_unused]] void overlay_row_bits(intro::WorkAreas& w, int r, const WindowBits& window,
                                       std::size_t first, std::size_t last,
                                       const std::uint8_t* masked) {
    last =
        std::min<std::size_t>(last, (w.band_bits.end[std::size_t(r)] + word_bits - 1) / word_bits);
    const std::uint8_t* bits = w.band_bits.bits[std::size_t(r)].data();
    const std::uint8_t* text = w.band[std::size_t(r)].data();
    std::uint8_t* out = w.composite.data() + std::size_t(r) * intro::screen_width;
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t at = k * word_bytes;
        const Word take = Word(load(bits + at) & ~load(masked + at) & window[k]);
        if (take == 0) continue;
        lay_columns(text + 8 * at, out + 8 * at, take, std::make_index_sequence<8>{});
    }
}

// Picture row y's slot, and the next row's.
std::uint32_t slot_of(std::uint32_t y) {
    return y % intro::mask_row_slots;
}
std::uint32_t next_slot(std::uint32_t slot) {
    return slot + 1 == intro::mask_row_slots ? 0 : slot + 1;
}

// The bits of picture row y from its slot, when the slot holds that row.
const std::uint8_t* mask_bits(const intro::MaskRows& m, std::uint32_t y, std::uint32_t slot) {
    return m.row_tag[slot] == y + 1 ? m.bits[slot].data() : nullptr;
}

// Empties the slots when the mask colours are not those they were made for.
void check_mask_colours(intro::MaskRows& m, const intro::MaskColours& colours) {
    bool same = true;
    for (std::size_t i = 0; i < colours.size(); ++i) same &= m.colours[i] == colours[i];
    if (same) return;
    for (std::size_t i = 0; i < colours.size(); ++i) m.colours[i] = colours[i];
    m.row_tag.fill(0);
}

void fill_mask_row(intro::MaskRows& m, const MaskTable& table, const std::uint8_t* pixels,
                   std::uint32_t y, std::uint32_t slot) {
    const std::uint8_t* p = pixels + std::size_t(y) * intro::screen_width;
    for (std::size_t k = 0; k < m.bits[slot].size(); ++k, p += group) {
        std::uint32_t b = 0;
        for (int i = group - 1; i >= 0; --i) b = b + b + table.masked[p[i]];
        m.bits[slot][k] = std::uint8_t(b);
    }
    m.row_tag[slot] = std::uint16_t(y + 1);
}

// Fills at most `limit` empty slots for the picture rows the band covers at `top` and then for
// those next to them, where a bounce or a move takes it next: the slots' rows top - 3 .. top + 36.
void fill_mask_rows(intro::Intro& in, std::uint32_t top, int limit) {
    intro::MaskRows& m = in.work.mask_rows;
    const intro::MaskColours& colours = in.data.scroller.mask_colours;
    check_mask_colours(m, colours);
    bool any = false;
    for (std::uint16_t c : colours) any |= c <= 255;
    if (!any) return;
    constexpr std::uint32_t around = (intro::mask_row_slots - intro::band_rows) / 2;
    const std::uint32_t first = top < around ? 0 : top - around;
    const std::uint32_t end = std::min<std::uint32_t>(first + intro::mask_row_slots, screen_rows);
    MaskTable table;  // made at the first row that needs it
    bool have_table = false;
    std::uint32_t slot = slot_of(first);
    for (std::uint32_t y = first; y != end && limit > 0; ++y, slot = next_slot(slot)) {
        if (mask_bits(m, y, slot)) continue;
        if (!have_table) {
            table.set(colours);
            have_table = true;
        }
        fill_mask_row(m, table, in.data.picture.pixels.data(), y, slot);
        --limit;
    }
}

// Empty slots filled after a pass's screen write, where the processor waits for the next
// retrace anyway: on the slowest 386 a row takes about 1 ms, and eight fit beside the screen
// write into that refresh.
constexpr int mask_rows_per_pass = 8;

std::uint32_t band_top_row(const intro::ScrollerState& s) {
    return std::min<std::uint16_t>(s.band_y, lowest_band_row);
}

}  // namespace

void composite_and_show(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    intro::WorkAreas& w = in.work;
    // A band_y below row 166 is drawn on rows 166..199, so that its rows stay on the screen
    // and in the Picture; band_y itself is left as the bounce made it.
    const std::uint32_t top = band_top_row(s);
    const std::uint32_t first = top * intro::screen_width;
    in.machine.block_move(w.composite.data(), in.data.picture.pixels.data() + first,
                          composite_bytes);
    machine::profile::mark(machine::profile::Part::picture_copy);

    // A window reaching past column 320 is cut at 320; an empty or inverted one shows no text.
    const int left = s.window_left;
    const int right = std::min<int>(s.window_right, intro::screen_width);
    int count = 0;
    if (left < right) {
        std::uint8_t colour = 0;
        for (std::uint16_t m : s.mask_colours) {
            if (m <= 255) {
                ++count;
                colour = std::uint8_t(m);
            }
        }
        if constexpr (band_bits_kept) {
            const WindowBits window = window_bits(left, right);
            const std::size_t first_word = std::size_t(left / word_bits);
            const std::size_t last_word = std::size_t((right + word_bits - 1) / word_bits);
            if (count > 0) check_mask_colours(w.mask_rows, s.mask_colours);
            MaskTable table;  // made at the first row without its slot
            bool have_table = false;
            std::uint32_t slot = slot_of(top);
            for (int r = 0; r < intro::band_rows; ++r, slot = next_slot(slot)) {
                const std::uint8_t* masked =
                    count == 0 ? open_row.data()
                               : mask_bits(w.mask_rows, top + std::uint32_t(r), slot);
                if (masked) {
                    overlay_row_bits(w, r, window, first_word, last_word, masked);
                } else {
                    if (!have_table) {
                        table.set(s.mask_colours);
                        have_table = true;
                    }
                    overlay_rows(w, r, r + 1, left, right, table);
                }
            }
        } else if (count == 0) {
            overlay_rows(w, 0, intro::band_rows, left, right, NoMasks{});
        } else if (count == 1) {
            overlay_rows(w, 0, intro::band_rows, left, right, OneMask(colour));
        } else {
            overlay_rows(w, 0, intro::band_rows, left, right, MaskTable(s.mask_colours));
        }
        in.machine.ram_work(std::uint32_t(intro::band_rows * (right - left)));
    }

    machine::profile::mark(machine::profile::Part::overlay);
    in.machine.wait_retrace();
    machine::profile::mark(machine::profile::Part::retrace_wait_2);
    in.machine.write_memory(machine::frame_buffer_address + first, w.composite.data(),
                            std::uint32_t(composite_bytes));
    machine::profile::mark(machine::profile::Part::screen_write);
    if (band_bits_kept && count > 0) fill_mask_rows(in, top, mask_rows_per_pass);
    machine::profile::mark(machine::profile::Part::mask_rows);
}

void prepare_mask_rows(intro::Intro& in) {
    if (band_bits_kept) fill_mask_rows(in, band_top_row(in.data.scroller), intro::mask_row_slots);
}

void forget_mask_rows(intro::WorkAreas& w) {
    w.mask_rows.row_tag.fill(0);
}

// The colour is widened to 16 bits, so entries above 255 never match.
bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour) {
    for (std::uint16_t m : data.scroller.mask_colours) {
        if (m == colour) return true;
    }
    return false;
}

}  // namespace scroller
