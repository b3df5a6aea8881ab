#include "scroller/commands.hpp"

#include <algorithm>

#include "scroller/glyph.hpp"

namespace scroller {
namespace {

std::uint8_t low_byte(std::uint16_t v) {
    return std::uint8_t(v);
}

// A stored byte or word read once by the tick handler: each goes out in one store.
void store_byte(std::uint8_t& field, std::uint8_t v) {
    *static_cast<volatile std::uint8_t*>(&field) = v;
}
void store_word(std::uint16_t& field, std::uint16_t v) {
    *static_cast<volatile std::uint16_t*>(&field) = v;
}

// Group C. A slot number above 15 names no slot: the command sets nothing.
void cycle_command(intro::Intro& in, const Command& cmd) {
    const std::uint16_t slot = cmd.args[0];
    if (slot >= intro::cycle_slot_count) return;
    intro::CycleSlots& c = in.data.cycle;
    switch (cmd.letter) {
        case 0:  // c: slot, first, last, mode, speed; count is kept
            c.first[slot] = low_byte(cmd.args[1]);
            c.last[slot] = low_byte(cmd.args[2]);
            c.mode[slot] = low_byte(cmd.args[3]);
            c.speed[slot] = std::int8_t(low_byte(cmd.args[4]));
            break;
        case 1:
            c.speed[slot] = std::int8_t(low_byte(cmd.args[1]));
            break;
        case 2:
            c.mode[slot] = low_byte(cmd.args[1]);
            break;
        case 3:
            c.first[slot] = low_byte(cmd.args[1]);
            break;
        default:
            c.last[slot] = low_byte(cmd.args[1]);
            break;
    }
}

// Group M.
void music_command(intro::Intro& in, const Command& cmd) {
    const std::uint8_t n = low_byte(cmd.args[0]);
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
void palette_command(intro::Intro& in, const Command& cmd) {
    if (cmd.letter == 0) {
        const std::uint8_t index = low_byte(cmd.args[0]);
        const std::uint8_t rgb[3] = {low_byte(cmd.args[1]), low_byte(cmd.args[2]),
                                     low_byte(cmd.args[3])};
        in.machine.set_palette_range(index, 1, rgb);
        return;
    }
    const std::uint8_t first = low_byte(cmd.args[0]);
    const std::uint16_t count = cmd.args[1];
    // A count reaching past entry 255 is cut at 255, so the Picture palette is never read
    // beyond its end; a count of 0 restores nothing.
    const int n = std::min<int>(count, 256 - first);
    if (n > 0)
        in.machine.set_palette_range(first, n, &in.data.picture.palette[std::size_t(first) * 3]);
}

// Group T.
void text_command(intro::Intro& in, const Command& cmd) {
    intro::ScrollerState& s = in.data.scroller;
    const std::uint16_t v = cmd.args[0];
    switch (cmd.letter) {
        case 0:  // f: font
            s.font_number = low_byte(v);
            layout_font(in);
            return;
        case 1:  // d: double height
            s.double_height = low_byte(v);
            layout_font(in);
            return;
        case 2:  // s: speed 0, 1, 2, 3 -> 2, 4, 8, 8
            s.scroll_speed = scroll_speed_for(v);
            layout_font(in);
            return;
        case 3: {  // c: one colour
            s.colour_map.fill(low_byte(v));
            in.machine.ram_work(std::uint32_t(s.colour_map.size()));
            return;
        }
        case 4: {  // i: pattern, start; ColourList 0..L <- start, start + 1, ...
            const std::uint8_t pattern = clamp_pattern(v);
            std::uint8_t* list = in.work.colour_list();
            for (int i = 0; i <= pattern_lengths[pattern]; ++i)
                list[i] = std::uint8_t(cmd.args[1] + i);
            build_colour_map(in, pattern);
            return;
        }
        case tg_letter: {  // g: pattern, then L colours into ColourList 0..L-1
            const std::uint8_t pattern = clamp_pattern(v);
            std::uint8_t* list = in.work.colour_list();
            for (int i = 0; i < pattern_lengths[pattern]; ++i) list[i] = low_byte(cmd.args[1 + i]);
            build_colour_map(in, pattern);
            return;
        }
        case 6: {  // w: bounce mode; 3 reverses
            const std::uint8_t mode = low_byte(v);
            if (mode == intro::bounce_reverse)
                s.bounce_mode = (s.bounce_mode & 1) == 0 ? intro::bounce_up : intro::bounce_down;
            else
                s.bounce_mode = mode;
            return;
        }
        case 7:
            s.window_left = v;
            return;
        case 8:
            s.window_right = v;
            return;
        case 9:
            s.band_top = v;
            return;
        case 10:
            s.band_bottom = v;
            return;
        case 11:  // m: eight mask colours, the first into the eighth entry
            for (int i = 0; i < intro::mask_colour_count; ++i)
                s.mask_colours[std::size_t(intro::mask_colour_count - 1 - i)] = cmd.args[i];
            return;
        default:  // v: without layout_font
            s.glyph_offset = v;
            return;
    }
}

// Group S.
void screen_command(intro::Intro& in, const Command& cmd) {
    const std::uint16_t n = cmd.args[0];
    if (cmd.letter == 0) {
        if (low_byte(n) == 0) {
            in.machine.screen_off();
        } else {
            in.machine.screen_on();
        }
    } else {
        in.machine.delay_hundredths(n);
    }
}

}  // namespace

std::uint8_t next_text_char(intro::Intro& in) {
    return reader_of(in).next();
}

void run_command(intro::Intro& in, const Command& c) {
    switch (c.group) {
        case Group::cycle:
            cycle_command(in, c);
            break;
        case Group::music:
            music_command(in, c);
            break;
        case Group::palette:
            palette_command(in, c);
            break;
        case Group::text:
            text_command(in, c);
            break;
        case Group::screen:
            screen_command(in, c);
            break;
    }
}

TextChar run_commands(intro::Intro& in, std::uint8_t char_code) {
    NoObserver none;
    return run_commands(in, char_code, none);
}

std::uint16_t read_argument(intro::Intro& in) {
    TextReader r = reader_of(in);
    NoObserver none;
    return read_argument(r, none);
}

}  // namespace scroller
