// Whole runs on data sets with every setting outside its limits at once: the run still comes
// to its end at the key, with return code 0 and the exit line on the text screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/driver.hpp"
#include "frontends/session.hpp"
#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"
#include "machine/virtual/timing.hpp"

namespace {

struct Outcome {
    frontends::RunResult result;
    bool exit_line_shown = false;
};

Outcome run_to_key(intro::IntroData& data) {
    vpc::Host host;
    vpc::Pc pc(host);
    pc.set_time_limit(120 * vpc::ns_per_second);
    pc.schedule_key(3 * vpc::ns_per_second, 0x1C0D);
    auto state = std::make_unique<intro::ProgramState>();
    Outcome o;
    o.result = frontends::run_intro_on(pc, data, *state);
    o.exit_line_shown = true;
    for (std::size_t i = 0; i < intro::exit_line_size; ++i) {
        o.exit_line_shown &= pc.vga().text_cells[i * 2] == std::uint8_t(intro::exit_line_text[i]);
    }
    return o;
}

// Every field a data image may hold beyond its limits (as the fuzz target of whole runs
// makes them): effects past their tables, an entry transition of 10 (the exit fade, taken as
// the fade-in), cycle slots with inverted ranges and zero or negative speeds, the music on
// with an empty song, band rows and window below and past the screen, an odd speed, a glyph
// offset past the cell, a font number past the table, heights of 0 and above 16, selector 0
// for the ROM fonts, and a scroll text of opening brackets without an end marker.
TEST(WholeRunRobustness, EverySettingOutOfRangeStillEndsAtTheKey) {
    for (const std::uint8_t picture_in : {10, 12, 255}) {
        SCOPED_TRACE(int(picture_in));
        auto data = std::make_unique<intro::IntroData>(intro::starting_values());
        data->text_effect = 7;
        data->picture_in_effect = picture_in;
        data->picture_out_effect = 200;
        for (int i = 0; i < intro::cycle_slot_count; ++i) {
            data->cycle.first[i] = 200;
            data->cycle.last[i] = std::uint8_t(i * 7);
            data->cycle.speed[i] = std::int8_t(i % 2 ? 0 : -128);
            data->cycle.mode[i] = std::uint8_t(i % 3);
        }
        data->music_on = 1;  // with the empty starting song
        auto& sc = data->scroller;
        sc.band_y = 250;
        sc.band_top = 180;
        sc.band_bottom = 9000;
        sc.window_left = 400;
        sc.window_right = 1000;
        sc.bounce_mode = 1;
        sc.scroll_speed = 5;
        sc.glyph_offset = 40;
        sc.font_number = 9;
        sc.double_height = 1;
        const std::uint16_t heights[8] = {0, 17, 255, 16, 1, 16, 16, 16};
        const std::uint16_t selectors[8] = {0, 0, 0, 0, 0, 7, 0x1203, 0};
        for (int f = 0; f < intro::font_count; ++f) {
            data->font_table.font_heights[f] = heights[f];
            data->font_table.font_selectors[f] = selectors[f];
        }
        std::memset(data->scroll_text.data(), '[', data->scroll_text.size());

        const Outcome o = run_to_key(*data);
        EXPECT_TRUE(o.result.terminated);
        EXPECT_EQ(o.result.exit_code, 0);
        EXPECT_TRUE(o.exit_line_shown);
    }
}

}  // namespace
