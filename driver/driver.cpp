#include "driver/driver.hpp"

#include "machine/machine.hpp"
#include "machine/profile.hpp"
#include "music/sequencer.hpp"
#include "palette/cycling.hpp"
#include "scroller/band.hpp"
#include "scroller/glyph.hpp"
#include "transitions/transitions.hpp"

namespace intro {

const ExitLine stored_exit_line = scrambled_exit_line;

void restore_exit_line(ExitLine& exit_line) {
    for (std::uint8_t& b : exit_line) b ^= exit_line_key;
}

void load_picture_palette(Intro& in) {
    in.machine.set_palette_range(0, 256, in.data.picture.palette.data());
}

void clear_picture(Intro& in, std::uint8_t effect) {
    if (effect == picture_fade_out_scrolling) return;
    in.data.picture.pixels.fill(0);
    scroller::forget_mask_rows(in.work);
    in.machine.ram_work(std::uint32_t(in.data.picture.pixels.size()));
}

// Straight into the text screen: every byte shows as its glyph and the cursor stays put.
void write_exit_line(Intro& in, const ExitLine& exit_line) {
    std::uint8_t cells[exit_line_size * 2];
    for (std::size_t i = 0; i < exit_line_size; ++i) {
        cells[i * 2] = exit_line[i];
        cells[i * 2 + 1] = 0x07;
    }
    in.machine.write_memory(machine::text_screen_address, cells, sizeof cells);
}

void run_intro(Intro& in, ExitLine& exit_line) {
    machine::Machine& m = in.machine;
    IntroData& d = in.data;

    transitions::run_text_dissolve(in, d.text_effect);
    restore_exit_line(exit_line);
    m.set_video_mode(machine::mode_graphics);
    // Before the tune starts: the time this takes on a slow processor (none on the virtual PC)
    // then comes before the tune and the picture alike, and leaves the tune's notes where they
    // fall in the frame loop.
    scroller::prepare_mask_rows(in);
    music::init_song(in);
    m.hook_tick(music::music_tick_handler, &in);
    load_picture_palette(in);
    // The fade-out (10) runs scroller passes, which need the font layout that comes only
    // after this step; as an entry transition it fades the picture in instead.
    transitions::run_picture_effect(in, d.picture_in_effect == picture_fade_out_scrolling
                                            ? std::uint8_t(picture_fade_in)
                                            : d.picture_in_effect);
    scroller::layout_font(in);

    using machine::profile::Part;
    machine::profile::mark(Part::start);
    for (;;) {
        palette::frame_tick(in);
        scroller::scroll_step(in);
        scroller::bounce_step(in);
        machine::profile::mark(Part::bounce);
        scroller::composite_and_show(in);
        const bool key = m.key_ready();
        machine::profile::mark(Part::key_check);
        if (key) break;
    }
    machine::profile::mark(Part::stop);

    m.read_key();
    clear_picture(in, d.picture_out_effect);
    transitions::run_picture_effect(in, d.picture_out_effect);
    m.unhook_tick();
    m.speaker_off();
    m.set_video_mode(machine::mode_text);
    write_exit_line(in, exit_line);
    m.write_char(0x0D);
    m.terminate(0);
}

}  // namespace intro
