#include "scroller/commands.hpp"

#include <algorithm>

#include "scroller/glyph.hpp"

namespace scroller {
namespace {

// One run of commands within the limits reads fewer characters than this: it ends at the end
// marker at the latest, which stands within the 7000-byte slot. A text that is all commands
// and has no marker would otherwise keep one scroll step reading for ever.
constexpr int max_commands_per_run = int(intro::scroll_text_size);

std::uint8_t low_byte(std::uint16_t v) {
    return std::uint8_t(v);
}

// The character after a command's last argument: the closing bracket in well-formed text.
void skip_closing(intro::Intro& in) {
    next_text_char(in);
}

// A stored byte or word read once by the tick handler: each goes out in one store.
void store_byte(std::uint8_t& field, std::uint8_t v) {
    *static_cast<volatile std::uint8_t*>(&field) = v;
}
void store_word(std::uint16_t& field, std::uint16_t v) {
    *static_cast<volatile std::uint16_t*>(&field) = v;
}

// Group C. A slot number above 15 names no slot: the command reads its arguments and sets
// nothing.
void cycle_command(intro::Intro& in, int letter) {
    const std::uint16_t slot = read_argument(in);
    std::uint16_t args[4] = {};
    const int count = letter == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) args[i] = read_argument(in);
    skip_closing(in);
    if (slot >= intro::cycle_slot_count) return;
    intro::CycleSlots& c = in.data.cycle;
    switch (letter) {
        case 0:  // c: slot, first, last, mode, speed; count is kept
            c.first[slot] = low_byte(args[0]);
            c.last[slot] = low_byte(args[1]);
            c.mode[slot] = low_byte(args[2]);
            c.speed[slot] = std::int8_t(low_byte(args[3]));
            break;
        case 1:
            c.speed[slot] = std::int8_t(low_byte(args[0]));
            break;
        case 2:
            c.mode[slot] = low_byte(args[0]);
            break;
        case 3:
            c.first[slot] = low_byte(args[0]);
            break;
        default:
            c.last[slot] = low_byte(args[0]);
            break;
    }
}

// Group M; `e`, the character after the group letter, was its separator.
void music_command(intro::Intro& in) {
    const std::uint8_t n = low_byte(read_argument(in));
    skip_closing(in);
    if (n == 2) {
        // Restart: silence first, then the index before note 0, then the switch.
        in.machine.speaker_off();
        store_word(in.work.music.note_index, 0xFFFF);
        store_byte(in.data.music_on, 1);
    } else {
        store_byte(in.data.music_on, n);
    }
}

// Group P. Entry numbers take their low 8 bits; components go to the DAC as bytes, which
// keeps their low 6 bits.
void palette_command(intro::Intro& in, int letter) {
    if (letter == 0) {
        const std::uint8_t index = low_byte(read_argument(in));
        std::uint8_t rgb[3];
        for (std::uint8_t& v : rgb) v = low_byte(read_argument(in));
        skip_closing(in);
        in.machine.set_palette_range(index, 1, rgb);
        return;
    }
    const std::uint8_t first = low_byte(read_argument(in));
    const std::uint16_t count = read_argument(in);
    skip_closing(in);
    // A count reaching past entry 255 is cut at 255, so the Picture palette is never read
    // beyond its end; a count of 0 restores nothing.
    const int n = std::min<int>(count, 256 - first);
    if (n > 0)
        in.machine.set_palette_range(first, n, &in.data.picture.palette[std::size_t(first) * 3]);
}

// Group T.
void text_command(intro::Intro& in, int letter) {
    intro::ScrollerState& s = in.data.scroller;
    switch (letter) {
        case 0:  // f: font
            s.font_number = low_byte(read_argument(in));
            skip_closing(in);
            layout_font(in);
            return;
        case 1:  // d: double height
            s.double_height = low_byte(read_argument(in));
            skip_closing(in);
            layout_font(in);
            return;
        case 2: {  // s: speed 0, 1, 2, 3 -> 2, 4, 8, 8
            const std::uint16_t n = read_argument(in);
            skip_closing(in);
            std::uint16_t speed = std::uint16_t((n + 1) * 2);
            if (speed == 6) speed = 8;
            s.scroll_speed = speed;
            layout_font(in);
            return;
        }
        case 3: {  // c: one colour
            const std::uint8_t colour = low_byte(read_argument(in));
            skip_closing(in);
            s.colour_map.fill(colour);
            in.machine.ram_work(std::uint32_t(s.colour_map.size()));
            return;
        }
        case 4: {  // i: pattern, start; ColourList 0..L <- start, start + 1, ...
            const std::uint8_t pattern = clamp_pattern(read_argument(in));
            const std::uint16_t start = read_argument(in);
            skip_closing(in);
            std::uint8_t* list = in.work.colour_list();
            const int length = pattern_lengths[pattern];
            for (int i = 0; i <= length; ++i) list[i] = std::uint8_t(start + i);
            build_colour_map(in, pattern);
            return;
        }
        case 5: {  // g: pattern, then L colours into ColourList 0..L-1
            const std::uint8_t pattern = clamp_pattern(read_argument(in));
            std::uint8_t* list = in.work.colour_list();
            const int length = pattern_lengths[pattern];
            for (int i = 0; i < length; ++i) list[i] = low_byte(read_argument(in));
            skip_closing(in);
            build_colour_map(in, pattern);
            return;
        }
        case 6: {  // w: bounce mode; 3 reverses
            const std::uint8_t mode = low_byte(read_argument(in));
            skip_closing(in);
            s.bounce_mode = mode == 3 ? ((s.bounce_mode & 1) == 0 ? 1 : 0) : mode;
            return;
        }
        case 11: {  // m: eight mask colours, the first into the eighth entry
            for (int i = intro::mask_colour_count - 1; i >= 0; --i) {
                s.mask_colours[std::size_t(i)] = read_argument(in);
            }
            skip_closing(in);
            return;
        }
        default: {  // l, r, t, b, v: one word each
            const std::uint16_t v = read_argument(in);
            skip_closing(in);
            switch (letter) {
                case 7:
                    s.window_left = v;
                    break;
                case 8:
                    s.window_right = v;
                    break;
                case 9:
                    s.band_top = v;
                    break;
                case 10:
                    s.band_bottom = v;
                    break;
                default:
                    s.glyph_offset = v;
                    break;  // v: without layout_font
            }
            return;
        }
    }
}

// Group S.
void screen_command(intro::Intro& in, int letter) {
    const std::uint16_t n = read_argument(in);
    skip_closing(in);
    if (letter == 0) {
        if (low_byte(n) == 0) {
            in.machine.screen_off();
        } else {
            in.machine.screen_on();
        }
    } else {
        in.machine.delay_hundredths(n);
    }
}

constexpr const char* group_tables[] = {cycle_letters, nullptr, palette_letters, text_letters,
                                        screen_letters};

void run_group(intro::Intro& in, int group, std::uint8_t e) {
    if (group == 1) {
        music_command(in);
        return;
    }
    const std::optional<int> letter = find_letter(group_tables[group], e);
    if (!letter) return;
    next_text_char(in);  // the separator, whatever it is
    switch (group) {
        case 0:
            cycle_command(in, *letter);
            break;
        case 2:
            palette_command(in, *letter);
            break;
        case 3:
            text_command(in, *letter);
            break;
        default:
            screen_command(in, *letter);
            break;
    }
}

}  // namespace

// A text_pos past the slot (a text without its end marker, or a stored position beyond it)
// wraps to character 0, so reading never leaves the ScrollText.
std::uint8_t next_text_char(intro::Intro& in) {
    intro::ScrollerState& s = in.data.scroller;
    s.text_pos += 1;
    if (s.text_pos >= intro::scroll_text_size) s.text_pos = 0;
    return in.data.scroll_text[s.text_pos];
}

TextChar run_commands(intro::Intro& in, std::uint8_t char_code) {
    for (int run = 0; run < max_commands_per_run; ++run) {
        if (char_code != '[') return {char_code, false};
        const std::uint8_t d = next_text_char(in);
        if (d == '[') return {'[', false};
        if (d == 'E') {
            for (const char expected : {'N', 'D', ']'}) {
                const std::uint8_t x = next_text_char(in);
                if (x != std::uint8_t(expected)) return {x, false};
            }
            return {' ', true};
        }
        const std::optional<int> group = find_letter(group_letters, d);
        if (!group) return {d, false};
        run_group(in, *group, next_text_char(in));
        char_code = next_text_char(in);
    }
    // Past the limit the run stops where it stands and shows that character.
    return {char_code, false};
}

std::optional<int> find_letter(const char* table, std::uint8_t letter) {
    for (int i = 0; table[i] != 0; ++i) {
        if (std::uint8_t(table[i]) == letter) return i;
    }
    return std::nullopt;
}

// The ArgumentBuffer holds up to four characters and the comma or bracket that ends them. An
// argument that runs on past four characters ends at its fifth, whatever that is, and takes
// the value of its first four: the buffer never overflows and a text of digits alone cannot
// keep the reader going.
std::uint16_t read_argument(intro::Intro& in) {
    intro::ArgumentBuffer& buffer = in.work.argument;
    std::size_t stored = 0;
    std::uint8_t ch = 0;
    do {
        ch = next_text_char(in);
        buffer[stored++] = ch;
    } while (ch != ',' && ch != ']' && stored < buffer.size());
    // The closing bracket is read again by the command or by run_commands.
    if (ch == ']') in.data.scroller.text_pos -= 1;
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(stored, buffer.size() - 1); ++i) {
        const std::uint8_t c = buffer[i];
        if (c < '0' || c > '9') break;
        value = std::uint16_t(value * 10 + (c - '0'));
    }
    return value;
}

}  // namespace scroller
