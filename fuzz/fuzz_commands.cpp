// Arbitrary scroll-text bytes through the command reader, glyph by glyph: each glyph is read,
// its commands run and it is drawn, and the bounce steps, so that what the commands set (window,
// limits, masks, fonts, offsets, colours) is used at once. The colour cycling and the composite
// onto the screen run after a glyph whose commands changed what they use (window, band row,
// masks, cycle slots), after every eighth glyph and after the last: run after every glyph they
// were most of the time of an input and, with nothing changed, do the same again. The shipped
// settings are the starting point; the music handler is installed, so the music command drives
// the sequencer on the shipped empty song.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/budget_host.hpp"
#include "fuzz/support.hpp"
#include "intro/context.hpp"
#include "intro/embedded.hpp"
#include "intro/record.hpp"
#include "intro/work_areas.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "machine/virtual/timing.hpp"
#include "music/sequencer.hpp"
#include "palette/cycling.hpp"
#include "scroller/band.hpp"
#include "scroller/commands.hpp"
#include "scroller/glyph.hpp"

namespace {

// Glyphs drawn for one input: enough to read all of its text once (each glyph takes at least
// one character) and go round the end marker, at most 600.
int glyph_limit(std::size_t size) {
    return int(std::min<std::size_t>(size, 580)) + 20;
}

// What the cycling and the composite read from the data set, apart from running counters:
// the band row, the window, the mask colours and the slots' first, last, speed and mode.
struct Shown {
    std::array<std::uint8_t, 6 + sizeof(intro::MaskColours) + 4 * intro::cycle_slot_count> bytes;

    static Shown of(const intro::IntroData& d) {
        Shown s;
        std::uint8_t* p = s.bytes.data();
        const std::uint16_t words[3] = {d.scroller.band_y, d.scroller.window_left,
                                        d.scroller.window_right};
        std::memcpy(p, words, 6);
        std::memcpy(p + 6, &d.scroller.mask_colours, sizeof(intro::MaskColours));
        std::memcpy(p + 6 + sizeof(intro::MaskColours), &d.cycle, 4 * intro::cycle_slot_count);
        return s;
    }
    bool operator==(const Shown&) const = default;
};

constexpr vpc::Nanos virtual_limit = 30 * vpc::ns_per_second;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Runs are cut after 3 s of host time while their virtual time moves; a run that takes
    // 9 s has stopped moving and is a hang.
    static fuzz_support::BudgetHost host(std::chrono::seconds(3));
    static auto data = std::make_unique<intro::IntroData>();
    static auto work = std::make_unique<intro::WorkAreas>();
    std::memcpy(data.get(), &intro::embedded_image.data, sizeof *data);
    *work = intro::WorkAreas{};
    data->scroll_text.fill(0);
    std::memcpy(data->scroll_text.data(), bytes, std::min(size, data->scroll_text.size()));

    const fuzz_support::WallClockGuard guard(std::chrono::seconds(9));
    vpc::Pc pc(host);
    host.attach(pc);
    pc.load_program(data.get(), sizeof *data);
    pc.set_time_limit(virtual_limit);
    machine::Machine m(pc);
    intro::Intro in{*data, *work, m};
    try {
        m.set_video_mode(machine::mode_graphics);
        m.set_palette_range(0, 256, data->picture.palette.data());
        music::init_song(in);
        m.hook_tick(music::music_tick_handler, &in);
        scroller::layout_font(in);
        Shown last_shown = Shown::of(*data);
        for (int glyph = 0, n = glyph_limit(size); glyph < n; ++glyph) {
            const std::uint8_t c = scroller::next_text_char(in);
            const scroller::TextChar shown = scroller::run_commands(in, c);
            scroller::draw_glyph(in, shown.end ? std::uint8_t(' ') : shown.character);
            if (shown.end) data->scroller.text_pos = 0xFFFF;
            scroller::bounce_step(in);
            const Shown now = Shown::of(*data);
            if (now != last_shown || glyph % 8 == 0 || glyph + 1 == n) {
                palette::frame_tick(in);
                scroller::composite_and_show(in);
                last_shown = now;
            }
            guard.check("fuzz_commands");
        }
        m.unhook_tick();
    } catch (const vpc::PowerOff&) {
        // The virtual time limit (a long wait command) or the host-time budget ends the run.
    }
    guard.check("fuzz_commands");
    return 0;
}
