// Screen transitions: the four dissolves of the starting text screen and the eleven
// transitions that bring the picture onto the 320x200 screen and take it off again.
//
// Every dissolve and fade reads the adapter's state back at each step rather than keeping a
// copy, so whatever else changes the palette or font between steps (colour cycling, palette
// commands of the scroll text) is carried along.
#include "transitions/transitions.hpp"

#include "machine/machine.hpp"
#include "palette/cycling.hpp"
#include "scroller/band.hpp"

namespace transitions {
namespace {

constexpr int fade_steps = 64;       // components run 0..63, so 63 steps reach any target
constexpr int font_slide_steps = 8;  // a glyph row is 8 pixels wide
constexpr std::uint16_t font_slide_delay = 10;  // hundredths: two BIOS tick changes
constexpr std::uint32_t palette_bytes = std::uint32_t(intro::palette_size);
constexpr std::uint32_t width = std::uint32_t(intro::picture_width);
constexpr std::uint32_t height = std::uint32_t(intro::picture_height);

// ---------------------------------------------------------------------------------------
// Text-screen dissolves

void no_dissolve(intro::Intro&) {}

// Lowers each palette component that is not 0 by one, paced by the retrace: the step of
// dissolve 1 and of transition 10.
void darken_step(intro::Intro& in) {
    machine::Machine& m = in.machine;
    intro::PaletteWork& work = in.work.palette_work;
    m.read_palette(work.data());
    for (std::uint8_t& c : work) {
        if (c != 0) --c;
    }
    m.ram_work(palette_bytes);
    m.wait_retrace();
    m.set_palette_range(0, 256, work.data());
}

// All 256 entries fade, whichever the text mode uses; step 64 writes zeros once more.
void fade_to_black(intro::Intro& in) {
    for (int step = 0; step < fade_steps; ++step) darken_step(in);
}

// Each step reads the font back from plane 2, so after step k every byte is its starting
// value shifted by k bits, and after step 8 every glyph is blank. The last font write ends
// the dissolve; no delay follows it.
template <bool rightward>
void slide_glyphs(intro::Intro& in) {
    machine::Machine& m = in.machine;
    std::uint8_t* font = in.work.font_work();
    for (int step = 0; step < font_slide_steps; ++step) {
        m.read_font_plane(font);
        for (std::size_t i = 0; i < intro::font_work_size; ++i) {
            font[i] = rightward ? std::uint8_t(font[i] >> 1) : std::uint8_t(font[i] << 1);
        }
        m.ram_work(std::uint32_t(intro::font_work_size));
        m.delay_hundredths(font_slide_delay);
        m.write_font_plane(font);
    }
}

// ---------------------------------------------------------------------------------------
// Picture transitions

void copy_row(intro::Intro& in, std::uint32_t y) {
    const std::uint32_t at = y * width;
    in.machine.write_memory(machine::frame_buffer_address + at, in.data.picture.pixels.data() + at,
                            width);
}

// A column is 200 bytes one row apart in video memory: one byte store each.
void copy_column(intro::Intro& in, std::uint32_t x) {
    in.machine.write_memory_strided(machine::frame_buffer_address + x, width,
                                    in.data.picture.pixels.data() + x, width, height);
}

void copy_all(intro::Intro& in) {
    in.machine.write_memory(machine::frame_buffer_address, in.data.picture.pixels.data(),
                            std::uint32_t(in.data.picture.pixels.size()));
}

// Transition 0: the whole copy happens behind a blanked display.
void instant(intro::Intro& in) {
    in.machine.screen_off();
    copy_all(in);
    in.machine.screen_on();
}

// Transitions 1 to 8: step k copies line `first + first_dir * k` and, for the paired wipes,
// line `second + second_dir * k`, a line being a row or a column of the picture.
struct Wipe {
    bool columns;
    int steps;
    int first;
    int first_dir;
    bool paired;
    int second;
    int second_dir;
};

constexpr Wipe wipes[] = {
    {false, 200, 199, -1, false, 0, 0},   // 1 rows upward
    {false, 200, 0, +1, false, 0, 0},     // 2 rows downward
    {true, 320, 319, -1, false, 0, 0},    // 3 columns leftward
    {true, 320, 0, +1, false, 0, 0},      // 4 columns rightward
    {false, 100, 0, +1, true, 199, -1},   // 5 rows closing to the middle
    {false, 100, 99, -1, true, 100, +1},  // 6 rows opening from the middle
    {true, 160, 0, +1, true, 319, -1},    // 7 columns closing to the middle
    {true, 160, 159, -1, true, 160, +1},  // 8 columns opening from the middle
};

void copy_line(intro::Intro& in, bool columns, int line) {
    if (columns) {
        copy_column(in, std::uint32_t(line));
    } else {
        copy_row(in, std::uint32_t(line));
    }
}

// Each step waits after its copy and none before the first. The second wait returns at once
// when the retrace that frame_tick waited for outlasts the colour cycling; otherwise it waits
// for the next retrace.
template <int number>
void wipe(intro::Intro& in) {
    constexpr Wipe w = wipes[number - 1];
    for (int k = 0; k < w.steps; ++k) {
        copy_line(in, w.columns, w.first + w.first_dir * k);
        if (w.paired) copy_line(in, w.columns, w.second + w.second_dir * k);
        palette::frame_tick(in);
        in.machine.wait_retrace();
    }
}

// Transition 9. The black palette hides the copy, so the display stays on. Each step adds 1
// to each component short of its target; components start at 0 and targets are at most 63,
// so after step s each component is min(s, target). Colour cycling does not run here.
void fade_in(intro::Intro& in) {
    machine::Machine& m = in.machine;
    // Every entry black, from the scratch palette that the steps read the DAC into anyway.
    intro::PaletteWork& work = in.work.palette_work;
    work.fill(0);
    m.disable_interrupts();
    m.set_palette_range(0, 256, work.data());
    m.enable_interrupts();
    copy_all(in);

    const intro::Palette& target = in.data.picture.palette;
    for (int step = 0; step < fade_steps; ++step) {
        m.read_palette(work.data());
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (work[i] != target[i]) ++work[i];
        }
        m.ram_work(palette_bytes);
        m.wait_retrace();
        m.set_palette_range(0, 256, work.data());
    }
}

// Transition 10: the scroll text keeps moving, bouncing, running its commands and cycling
// for the 63 passes between the 64 fade steps; the frame buffer stays as the last pass drew
// it. There is no key test: the key that ended the frame loop has already been taken.
void fade_out_scrolling(intro::Intro& in) {
    for (int step = 0; step < fade_steps; ++step) {
        darken_step(in);
        if (step == fade_steps - 1) break;
        palette::frame_tick(in);
        scroller::scroll_step(in);
        scroller::bounce_step(in);
        scroller::composite_and_show(in);
    }
}

}  // namespace

const std::array<Effect, intro::text_effect_count> text_dissolves = {
    no_dissolve,
    fade_to_black,
    slide_glyphs<true>,
    slide_glyphs<false>,
};

const std::array<Effect, intro::picture_effect_count> picture_effects = {
    instant,
    wipe<1>,
    wipe<2>,
    wipe<3>,
    wipe<4>,
    wipe<5>,
    wipe<6>,
    wipe<7>,
    wipe<8>,
    fade_in,
    fade_out_scrolling,
};

// A text_effect past the table leaves the text screen as it is, like dissolve 0: the mode set
// that follows replaces it in any case.
void run_text_dissolve(intro::Intro& in, std::uint8_t effect) {
    if (effect < text_dissolves.size()) text_dissolves[effect](in);
}

// A transition number past the table runs transition 0: at start-up the picture appears at
// once, at exit the cleared picture wipes the screen to colour 0 at once. Either way the
// frame buffer ends equal to the Picture pixels and nothing is left half-done.
void run_picture_effect(intro::Intro& in, std::uint8_t effect) {
    picture_effects[effect < picture_effects.size() ? effect : 0](in);
}

}  // namespace transitions
