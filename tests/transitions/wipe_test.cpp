// Picture transitions 0 to 8: what each copies to the frame buffer, in which order, and how
// the steps are paced by the retrace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "machine/virtual/timing.hpp"
#include "tests/transitions/stage.hpp"
#include "transitions/transitions.hpp"

namespace {

using transitions_test::Op;
using transitions_test::Stage;

struct WipeCase {
    int number;
    const char* name;
    bool columns;
    int steps;
    int lines_per_step;
    int (*line)(int k, int j);  // the j-th row or column copied by step k
};

void PrintTo(const WipeCase& c, std::ostream* os) {
    *os << "transition " << c.number;
}

const WipeCase wipe_cases[] = {
    {1, "RowsUpward", false, 200, 1, [](int k, int) { return 199 - k; }},
    {2, "RowsDownward", false, 200, 1, [](int k, int) { return k; }},
    {3, "ColumnsLeftward", true, 320, 1, [](int k, int) { return 319 - k; }},
    {4, "ColumnsRightward", true, 320, 1, [](int k, int) { return k; }},
    {5, "RowsClosing", false, 100, 2, [](int k, int j) { return j == 0 ? k : 199 - k; }},
    {6, "RowsOpening", false, 100, 2, [](int k, int j) { return j == 0 ? 99 - k : 100 + k; }},
    {7, "ColumnsClosing", true, 160, 2, [](int k, int j) { return j == 0 ? k : 319 - k; }},
    {8, "ColumnsOpening", true, 160, 2, [](int k, int j) { return j == 0 ? 159 - k : 160 + k; }},
};

// What a step does on the bus, reduced to frame-buffer writes and retrace waits.
struct Item {
    bool wait;
    std::uint32_t address;
    std::uint32_t length;
    bool operator==(const Item&) const = default;
};

std::vector<Item> frame_items(const std::vector<Op>& ops) {
    std::vector<Item> items;
    for (const Op& op : ops) {
        if (transitions_test::is_retrace_wait(op)) items.push_back({true, 0, 0});
        if (transitions_test::is_frame_write(op)) items.push_back({false, op.value, op.length});
    }
    return items;
}

// A row goes to video memory in one 320-byte write, a column in 200 one-byte writes from the
// top; each step ends with the two waits, frame_tick's and the transition's own.
std::vector<Item> expected_items(const WipeCase& c) {
    std::vector<Item> items;
    for (int k = 0; k < c.steps; ++k) {
        for (int j = 0; j < c.lines_per_step; ++j) {
            const std::uint32_t line = std::uint32_t(c.line(k, j));
            if (c.columns) {
                for (std::uint32_t y = 0; y < 200; ++y) {
                    items.push_back({false, transitions_test::frame_buffer + y * 320 + line, 1});
                }
            } else {
                items.push_back({false, transitions_test::frame_buffer + line * 320, 320});
            }
        }
        items.push_back({true, 0, 0});
        items.push_back({true, 0, 0});
    }
    return items;
}

class Wipe : public ::testing::TestWithParam<WipeCase> {
  protected:
    Stage stage;
    void SetUp() override {
        stage.fill_picture();
        stage.enter_graphics();
    }
    void run() { transitions::run_picture_effect(stage.in, std::uint8_t(GetParam().number)); }
};

TEST_P(Wipe, CopiesEveryPixelOnceInTableOrderAndWaitsAfterEachStep) {
    const WipeCase& c = GetParam();
    run();
    const std::vector<Item> got = frame_items(stage.bus.events);
    const std::vector<Item> want = expected_items(c);
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_EQ(got.size(), want.size());
    if (g != got.end() || w != want.end()) {
        ADD_FAILURE() << "first difference at item " << (g - got.begin());
    }

    std::vector<int> writes(transitions_test::frame_size, 0);
    for (const Op& op : stage.bus.events) {
        if (!transitions_test::is_frame_write(op)) continue;
        for (std::uint32_t i = 0; i < op.length; ++i) ++writes[op.value - 0xA0000 + i];
    }
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 1), std::ptrdiff_t(writes.size()))
        << "every pixel is written exactly once";
    EXPECT_TRUE(std::equal(stage.data->picture.pixels.begin(), stage.data->picture.pixels.end(),
                           stage.pc.vga().frame_buffer.begin()));
}

// With every slot off the cycling work is nil, so the second wait falls in the retrace that
// frame_tick waited for: one refresh a step.
TEST_P(Wipe, TakesOneRefreshAStepWithCyclingOff) {
    const WipeCase& c = GetParam();
    const Stage::Length length = stage.measure([&] { run(); });
    EXPECT_EQ(length.refreshes, c.steps);

    // Each step's copy starts in the refresh after the one before it.
    std::vector<std::int64_t> frames;
    bool after_wait = true;
    for (const Op& op : stage.bus.events) {
        if (transitions_test::is_retrace_wait(op)) after_wait = true;
        if (transitions_test::is_frame_write(op) && after_wait) {
            frames.push_back(vpc::next_retrace_frame(op.time));
            after_wait = false;
        }
    }
    ASSERT_EQ(frames.size(), std::size_t(c.steps));
    for (std::size_t i = 1; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i], frames[i - 1] + 1) << "step " << i;
    }
}

// A three-entry slot stepping every frame: its rotation shows on every refresh of the
// transition, and it has rotated once per step at the end. The three entries' cycling fits in
// the retrace, so the steps still take one refresh each.
TEST_P(Wipe, ColourCyclingGoesOnDuringTheSteps) {
    const WipeCase& c = GetParam();
    intro::IntroData& d = *stage.data;
    d.cycle.first[0] = 10;
    d.cycle.last[0] = 12;
    d.cycle.speed[0] = 1;
    d.cycle.mode[0] = 0;  // colours move towards `last`
    d.cycle.count[0] = 0;
    const std::array<std::array<std::uint8_t, 3>, 3> colours = {
        {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}}};
    for (int i = 0; i < 3; ++i)
        stage.machine.write_palette_entry(std::uint8_t(10 + i), colours[i].data());

    std::vector<std::uint8_t> shown;  // red of entry 10 on each refresh
    stage.host.on_frame = [&](const vpc::Frame& f) { shown.push_back(f.dac[30]); };
    const Stage::Length length = stage.measure([&] { run(); });
    stage.host.on_frame = nullptr;

    EXPECT_EQ(length.refreshes, c.steps);
    // rotate_up: after r steps entry 10 + (j + r) mod 3 holds colour j.
    const int r = c.steps % 3;
    for (int j = 0; j < 3; ++j) {
        const int entry = 10 + (j + r) % 3;
        for (int comp = 0; comp < 3; ++comp) {
            EXPECT_EQ(stage.pc.dac().rgb[std::size_t(entry * 3 + comp)], colours[j][comp])
                << "entry " << entry;
        }
    }
    ASSERT_GT(shown.size(), 3u);
    int changes = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) changes += shown[i] != shown[i - 1];
    // Entry 10's red is 63 one step in three, so it changes on two refreshes of every three.
    EXPECT_GE(changes, int(shown.size()) * 2 / 3 - 1);
}

INSTANTIATE_TEST_SUITE_P(Transitions, Wipe, ::testing::ValuesIn(wipe_cases),
                         [](const ::testing::TestParamInfo<WipeCase>& info) {
                             return std::to_string(info.param.number) + info.param.name;
                         });

// A full-palette slot keeps frame_tick busy past the end of the retrace, so the transition's
// own wait goes on to the next retrace: two refreshes a step.
TEST(WipePacing, LongCyclingMakesEachStepWaitForASecondRetrace) {
    Stage stage;
    stage.fill_picture();
    stage.enter_graphics();
    stage.data->cycle.first[0] = 0;
    stage.data->cycle.last[0] = 255;
    stage.data->cycle.speed[0] = 1;
    stage.data->cycle.mode[0] = 1;
    const Stage::Length length =
        stage.measure([&] { transitions::run_picture_effect(stage.in, 2); });
    EXPECT_EQ(length.refreshes, 2 * 200);
}

// The closing wipes end on the lines where the opening wipes begin.
TEST(WipePacing, ClosingEndsAndOpeningBeginsAtTheMiddle) {
    struct Meet {
        int closing, opening;
        bool columns;
        std::set<std::uint32_t> middle;
    };
    const Meet meets[] = {{5, 6, false, {99, 100}}, {7, 8, true, {159, 160}}};
    for (const Meet& m : meets) {
        auto step_lines = [&](int number, bool last) {
            Stage stage;
            stage.fill_picture();
            stage.enter_graphics();
            transitions::run_picture_effect(stage.in, std::uint8_t(number));
            // The lines of one step: the frame writes between two runs of waits.
            std::vector<std::set<std::uint32_t>> steps(1);
            bool in_waits = false;
            for (const Op& op : stage.bus.events) {
                if (transitions_test::is_retrace_wait(op)) in_waits = true;
                if (!transitions_test::is_frame_write(op)) continue;
                if (in_waits) steps.emplace_back();
                in_waits = false;
                const std::uint32_t at = op.value - transitions_test::frame_buffer;
                steps.back().insert(m.columns ? at % 320 : at / 320);
            }
            return last ? steps.back() : steps.front();
        };
        EXPECT_EQ(step_lines(m.closing, true), m.middle) << "transition " << m.closing;
        EXPECT_EQ(step_lines(m.opening, false), m.middle) << "transition " << m.opening;
    }
}

// Transition 0, and the numbers past the table, which run it: the whole picture in one copy
// behind a blanked display, no retrace wait, the palette untouched.
TEST(Instant, CopiesThePictureWhileTheDisplayIsBlanked) {
    std::vector<Op> reference;
    for (int number : {0, 11, 255}) {
        Stage stage;
        stage.fill_picture();
        stage.enter_graphics();
        const std::vector<std::uint8_t> palette = stage.dac();
        int blanked_writes = 0, lit_writes = 0;
        stage.bus.before = [&](const Op& op) {
            if (transitions_test::is_frame_write(op)) {
                (stage.pc.vga().screen_blanked() ? blanked_writes : lit_writes) += 1;
            }
        };
        std::vector<vpc::Frame::Kind> kinds;
        stage.host.on_frame = [&](const vpc::Frame& f) { kinds.push_back(f.kind); };
        transitions::run_picture_effect(stage.in, std::uint8_t(number));
        stage.host.on_frame = nullptr;

        EXPECT_EQ(blanked_writes, 1) << number;
        EXPECT_EQ(lit_writes, 0) << number;
        EXPECT_FALSE(stage.pc.vga().screen_blanked()) << number;
        EXPECT_EQ(stage.count(transitions_test::is_retrace_wait), 0u) << number;
        EXPECT_EQ(stage.dac(), palette) << number;
        EXPECT_TRUE(std::equal(stage.data->picture.pixels.begin(), stage.data->picture.pixels.end(),
                               stage.pc.vga().frame_buffer.begin()))
            << number;
        // The 64000-byte copy outlasts a refresh, and no refresh shows it half done.
        EXPECT_FALSE(kinds.empty()) << number;
        for (vpc::Frame::Kind k : kinds) EXPECT_EQ(k, vpc::Frame::Kind::blank) << number;

        if (number == 0) {
            reference = stage.bus.events;
        } else {
            ASSERT_EQ(stage.bus.events.size(), reference.size()) << number;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                EXPECT_TRUE(stage.bus.events[i].kind == reference[i].kind &&
                            stage.bus.events[i].port_or_vector == reference[i].port_or_vector &&
                            stage.bus.events[i].value == reference[i].value)
                    << number << " differs from transition 0 at operation " << i;
            }
        }
    }
}

}  // namespace
