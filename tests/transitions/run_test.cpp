// Whole runs with every kind of transition choice, the numbers past the tables included, and
// the length of every transition and dissolve on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "driver/driver.hpp"
#include "frontends/session.hpp"
#include "scroller/glyph.hpp"
#include "tests/transitions/stage.hpp"
#include "transitions/transitions.hpp"

namespace {

struct LastGraphics : vpc::Host {
    std::vector<std::uint8_t> pixels, dac;
    std::string output;
    void present(const vpc::Frame& f) override {
        if (f.kind != vpc::Frame::Kind::graphics) return;
        pixels.assign(f.pixels, f.pixels + 64000);
        dac.assign(f.dac, f.dac + 768);
    }
    void standard_output(std::uint8_t c) override { output.push_back(char(c)); }
};

struct Choice {
    std::uint8_t text, in, out;
};

// The run always ends in text mode with the exit line restored and shown, whatever dissolve
// ran, and the picture leaves the screen black: colour 0 everywhere, or for 10 a black palette.
TEST(WholeRunTransitions, EveryChoiceEndsWithTheExitLineAndABlackScreen) {
    const Choice choices[] = {{0, 0, 0}, {1, 9, 10},  {2, 10, 11}, {3, 200, 255},
                              {4, 5, 9}, {255, 1, 3}, {0, 7, 10}};
    intro::ExitLine plain = intro::scrambled_exit_line;
    for (std::uint8_t& b : plain) b ^= intro::exit_line_key;

    for (const Choice& c : choices) {
        SCOPED_TRACE(testing::Message()
                     << "text " << int(c.text) << ", in " << int(c.in) << ", out " << int(c.out));
        LastGraphics host;
        vpc::Pc pc(host);
        auto data = std::make_unique<intro::IntroData>(intro::starting_values());
        auto state = std::make_unique<intro::ProgramState>();
        data->text_effect = c.text;
        data->picture_in_effect = c.in;
        data->picture_out_effect = c.out;
        for (std::size_t i = 0; i < 64000; ++i) data->picture.pixels[i] = std::uint8_t(1 + i % 200);
        for (std::size_t i = 0; i < 768; ++i) data->picture.palette[i] = std::uint8_t(8 + i % 56);
        pc.schedule_key(vpc::ns_per_second, 0x1C0D);
        pc.set_time_limit(60 * vpc::ns_per_second);

        const frontends::RunResult r = frontends::run_intro_on(pc, *data, *state);
        ASSERT_TRUE(r.terminated);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(host.output, "\r");
        EXPECT_EQ(state->exit_line, plain);
        for (std::size_t col = 0; col < 64; ++col) {
            ASSERT_EQ(pc.vga().text_cells[col * 2], plain[col]) << "column " << col;
        }
        ASSERT_EQ(host.pixels.size(), 64000u);
        if (c.out == 10) {
            EXPECT_TRUE(std::all_of(host.dac.begin(), host.dac.end(),
                                    [](std::uint8_t b) { return b == 0; }));
        } else {
            // The text mode set leaves the graphics frame buffer as the exit transition left
            // it; transition 0 ends behind a blanked display, so no refresh shows it.
            const auto& fb = pc.vga().frame_buffer;
            EXPECT_TRUE(
                std::all_of(fb.begin(), fb.begin() + 64000, [](std::uint8_t p) { return p == 0; }));
        }
    }
}

// The length of each transition in presented refreshes and virtual time, from the same
// starting point, printed as the table in docs/transitions.md. The checks hold the figures
// that follow from the pacing rules alone.
TEST(Lengths, OfEveryTransitionAndDissolve) {
    using transitions_test::Stage;
    struct Row {
        const char* what;
        Stage::Length length;
    };
    std::vector<Row> rows;
    const char* dissolve_names[] = {"dissolve 0 none", "dissolve 1 fade to black",
                                    "dissolve 2 glyphs slide right",
                                    "dissolve 3 glyphs slide left"};
    for (int n = 0; n < 4; ++n) {
        Stage stage;
        rows.push_back({dissolve_names[n], stage.measure([&] {
                            transitions::run_text_dissolve(stage.in, std::uint8_t(n));
                        })});
    }
    const char* picture_names[] = {"0 instant",
                                   "1 rows upward",
                                   "2 rows downward",
                                   "3 columns leftward",
                                   "4 columns rightward",
                                   "5 rows closing",
                                   "6 rows opening",
                                   "7 columns closing",
                                   "8 columns opening",
                                   "9 fade in",
                                   "10 fade out, scroller running"};
    for (int n = 0; n < 11; ++n) {
        Stage stage;
        stage.fill_picture();
        stage.enter_graphics();
        if (n == 10) {
            stage.bus.recording = false;
            transitions::run_picture_effect(stage.in, 0);
            scroller::layout_font(stage.in);
        }
        rows.push_back({picture_names[n], stage.measure([&] {
                            transitions::run_picture_effect(stage.in, std::uint8_t(n));
                        })});
    }

    const double refresh_ms = double(vpc::retrace_start(1000) - vpc::retrace_start(0)) / 1e9;
    std::printf("| transition | refreshes presented | virtual ms | in refreshes of %.3f ms |\n",
                refresh_ms);
    std::printf("|---|---|---|---|\n");
    for (const Row& r : rows) {
        std::printf("| %s | %lld | %.1f | %.2f |\n", r.what, (long long)r.length.refreshes,
                    double(r.length.time) / 1e6, double(r.length.time) / 1e6 / refresh_ms);
    }

    EXPECT_EQ(rows[0].length.time, 0);
    EXPECT_EQ(rows[1].length.refreshes, 64);
    const int wipe_steps[] = {200, 200, 320, 320, 100, 100, 160, 160};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(rows[std::size_t(4 + n)].length.refreshes, wipe_steps[n - 1]) << n;
    }
    // 64000 video bytes at 500 ns: 32 ms, between two and three refreshes.
    EXPECT_GE(rows[4].length.refreshes, 2);
    EXPECT_LE(rows[4].length.refreshes, 3);
    // The copy of 9 comes on top of its 64 steps.
    EXPECT_GE(rows[13].length.refreshes, 64 + 2);
    // 10: each of the first 63 steps waits once and its scroller pass twice, and the work
    // between two waits outlasts the retrace; the last step waits once.
    EXPECT_EQ(rows[14].length.refreshes, 1 + 63 * 3);
    // Eight delays of two tick changes each: between 14 and 16 ticks, as the first change may come
    // after part of a tick.
    for (int n : {2, 3}) {
        const vpc::Nanos tick = vpc::tick_time(2) - vpc::tick_time(1);
        EXPECT_GT(rows[std::size_t(n)].length.time, 14 * tick);
        EXPECT_LE(rows[std::size_t(n)].length.time, 16 * tick + tick / 4);
    }
}

}  // namespace
