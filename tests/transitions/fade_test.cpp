// Picture transitions 9 (fade in from black) and 10 (fade to black with the scroll text
// running): the palette at every step, the black-out, and the scroller passes between steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "scroller/glyph.hpp"
#include "tests/transitions/stage.hpp"
#include "transitions/transitions.hpp"

namespace {

using transitions_test::Op;
using transitions_test::Stage;

// The adapter's palette each time a fade step starts reading it back: snapshot s is the
// palette after s steps.
struct PaletteAtEachStep {
    std::vector<std::vector<std::uint8_t>> snapshots;
    explicit PaletteAtEachStep(Stage& stage) {
        stage.bus.before = [this, &stage](const Op& op) {
            if (transitions_test::is_palette_read(op)) snapshots.push_back(stage.dac());
        };
    }
};

bool all_zero(const std::vector<std::uint8_t>& v) {
    return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
}

class FadeIn : public ::testing::Test {
  protected:
    Stage stage;
    void SetUp() override {
        stage.fill_picture();
        stage.enter_graphics();
    }
};

// Components start at 0 and climb by one a step towards their targets: after step s each is
// min(s, target), so the picture palette is reached after step 63, and step 64 still runs.
TEST_F(FadeIn, ReachesThePicturePaletteAfterStep63WithOneWaitAStep) {
    PaletteAtEachStep seen(stage);
    transitions::run_picture_effect(stage.in, 9);
    const intro::Palette& target = stage.data->picture.palette;

    ASSERT_EQ(seen.snapshots.size(), 64u);
    for (std::size_t s = 0; s < seen.snapshots.size(); ++s) {
        for (std::size_t i = 0; i < target.size(); ++i) {
            ASSERT_EQ(seen.snapshots[s][i], std::min<std::size_t>(s, target[i]))
                << "component " << i << " after step " << s;
        }
    }
    EXPECT_TRUE(std::equal(target.begin(), target.end(), stage.pc.dac().rgb.begin()));
    EXPECT_TRUE(std::equal(target.begin(), target.end(), stage.work->palette_work.begin()));
    EXPECT_EQ(stage.count(transitions_test::is_retrace_wait), 64u);
    EXPECT_TRUE(std::equal(stage.data->picture.pixels.begin(), stage.data->picture.pixels.end(),
                           stage.pc.vga().frame_buffer.begin()));
}

// Index 0, then 768 zero bytes, all with interrupts off, before the picture is copied; the
// display stays on for the copy, which the black palette hides.
TEST_F(FadeIn, BlacksOutThePaletteWithInterruptsOffBeforeTheCopy) {
    std::vector<std::uint8_t> palette_at_copy;
    bool blanked_at_copy = true;
    stage.bus.before = [&](const Op& op) {
        if (transitions_test::is_frame_write(op)) {
            palette_at_copy = stage.dac();
            blanked_at_copy = stage.pc.vga().screen_blanked();
        }
    };
    transitions::run_picture_effect(stage.in, 9);
    const std::vector<Op>& ops = stage.bus.events;

    ASSERT_GE(ops.size(), 771u);
    EXPECT_EQ(ops[0].kind, Op::Kind::cli);
    EXPECT_EQ(ops[1].kind, Op::Kind::out);
    EXPECT_EQ(ops[1].port_or_vector, transitions_test::dac_write_index);
    EXPECT_EQ(ops[1].value, 0u);
    EXPECT_FALSE(ops[1].interrupts_enabled);
    for (std::size_t i = 2; i < 770; ++i) {
        ASSERT_TRUE(ops[i].kind == Op::Kind::out &&
                    ops[i].port_or_vector == transitions_test::dac_data && ops[i].value == 0 &&
                    !ops[i].interrupts_enabled)
            << "operation " << i;
    }
    EXPECT_EQ(ops[770].kind, Op::Kind::sti);
    ASSERT_GT(ops.size(), 771u);
    EXPECT_TRUE(transitions_test::is_frame_write(ops[771]));
    EXPECT_EQ(ops[771].length, transitions_test::frame_size);
    EXPECT_TRUE(all_zero(palette_at_copy));
    EXPECT_FALSE(blanked_at_copy);
    // The only interrupt-free stretch is the black-out.
    const auto cli = std::count_if(ops.begin(), ops.end(),
                                   [](const Op& op) { return op.kind == Op::Kind::cli; });
    EXPECT_EQ(cli, 1);
}

TEST_F(FadeIn, AnAllZeroPaletteStillTakes64StepsEachWaitingForTheRetrace) {
    stage.data->picture.palette.fill(0);
    const Stage::Length length =
        stage.measure([&] { transitions::run_picture_effect(stage.in, 9); });
    EXPECT_EQ(stage.count(transitions_test::is_retrace_wait), 64u);
    // The black-out and one palette write a step, each step's write after its wait.
    EXPECT_EQ(stage.count(transitions_test::is_palette_write_start), 65u);
    int waits_before_write = 0;
    bool waited = false;
    for (const Op& op : stage.bus.events) {
        if (transitions_test::is_retrace_wait(op)) waited = true;
        if (transitions_test::is_palette_write_start(op) && waited) {
            ++waits_before_write;
            waited = false;
        }
    }
    EXPECT_EQ(waits_before_write, 64);
    EXPECT_GE(length.refreshes, 64);
    EXPECT_TRUE(all_zero(stage.dac()));
}

// At exit the picture pixels are all 0: the screen goes black at once and then brightens,
// one colour over the whole screen, to the colour of palette entry 0.
TEST_F(FadeIn, AtExitWithTheClearedPictureTheScreenGoesBlackThenTakesEntryZero) {
    transitions::run_picture_effect(stage.in, 0);  // the picture is on the screen
    stage.data->picture.pixels.fill(0);
    const std::array<std::uint8_t, 3> entry0 = {40, 22, 9};
    std::copy(entry0.begin(), entry0.end(), stage.data->picture.palette.begin());

    std::vector<std::array<std::uint8_t, 3>> shown;  // the one colour of each refresh
    bool uniform = true;
    stage.host.on_frame = [&](const vpc::Frame& f) {
        const std::uint8_t* first = f.dac + f.pixels[0] * 3;
        for (std::uint32_t i = 0; i < transitions_test::frame_size; ++i) {
            if (std::memcmp(f.dac + f.pixels[i] * 3, first, 3) != 0) uniform = false;
        }
        shown.push_back({first[0], first[1], first[2]});
    };
    transitions::run_picture_effect(stage.in, 9);
    stage.host.on_frame = nullptr;

    EXPECT_TRUE(uniform) << "every refresh shows one colour";
    ASSERT_GE(shown.size(), 64u);
    EXPECT_EQ(shown.front(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    for (std::size_t i = 1; i < shown.size(); ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_GE(shown[i][c], shown[i - 1][c]) << "refresh " << i;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(stage.pc.dac().rgb[std::size_t(c)], entry0[c]);
    EXPECT_TRUE(std::all_of(stage.pc.vga().frame_buffer.begin(),
                            stage.pc.vga().frame_buffer.begin() + transitions_test::frame_size,
                            [](std::uint8_t p) { return p == 0; }));
}

// Transition 10 as shut-down runs it: after the frame loop, with the font laid out and the
// picture on the screen.
class FadeOut : public ::testing::Test {
  protected:
    Stage stage;
    void SetUp() override {
        stage.fill_picture();
        stage.enter_graphics();
        stage.bus.recording = false;
        transitions::run_picture_effect(stage.in, 0);
        scroller::layout_font(stage.in);
        stage.bus.recording = true;
    }
    void set_text(const char* text) {
        stage.data->scroll_text.fill(0);
        std::memcpy(stage.data->scroll_text.data(), text, std::strlen(text));
    }
};

TEST_F(FadeOut, Takes64StepsWithAScrollerPassBetweenEachTwo) {
    const intro::Picture picture = stage.data->picture;
    PaletteAtEachStep seen(stage);
    transitions::run_picture_effect(stage.in, 10);

    EXPECT_EQ(seen.snapshots.size(), 64u);
    // A scroller pass writes the band to the frame buffer: between every two palette writes
    // of the fade there is one, and none after the last.
    std::vector<int> frame_writes_after(1, 0);
    for (const Op& op : stage.bus.events) {
        if (transitions_test::is_palette_write_start(op)) frame_writes_after.push_back(0);
        if (transitions_test::is_frame_write(op)) ++frame_writes_after.back();
    }
    ASSERT_EQ(frame_writes_after.size(), 65u) << "64 palette writes";
    EXPECT_EQ(frame_writes_after[0], 0) << "nothing drawn before the first step";
    for (std::size_t s = 1; s < 64; ++s) EXPECT_GT(frame_writes_after[s], 0) << "after step " << s;
    EXPECT_EQ(frame_writes_after[64], 0) << "no pass after the last step";

    // Every component is at most 63, so nothing is lit after step 63; step 64 writes zeros.
    ASSERT_EQ(seen.snapshots.size(), 64u);
    EXPECT_TRUE(all_zero(seen.snapshots[63]));
    EXPECT_FALSE(all_zero(seen.snapshots[62]));
    EXPECT_TRUE(all_zero(stage.dac()));
    EXPECT_TRUE(std::all_of(stage.work->palette_work.begin(), stage.work->palette_work.end(),
                            [](std::uint8_t b) { return b == 0; }));
    // The picture keeps its pixels, and so does the screen outside the band's rows.
    EXPECT_EQ(std::memcmp(&picture, &stage.data->picture, sizeof picture), 0);
    const auto& fb = stage.pc.vga().frame_buffer;
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + 100 * 320, fb.begin()))
        << "rows 0..99 lie above the band";
}

// A palette command met during the fade lights its entry again; it then fades one step at a
// time from its new value and may still be lit at the end.
TEST_F(FadeOut, APaletteCommandDuringTheFadeFadesFromItsNewValue) {
    set_text("ABCDEF[Pc 5,63,50,40]KLMNOPQRSTUVWXYZ[END]");
    PaletteAtEachStep seen(stage);
    transitions::run_picture_effect(stage.in, 10);
    ASSERT_EQ(seen.snapshots.size(), 64u);

    auto red5 = [&](std::size_t s) { return int(seen.snapshots[s][15]); };
    std::size_t lit = 0;  // first step after which entry 5 went up
    for (std::size_t s = 1; s < 64 && lit == 0; ++s) {
        if (red5(s) > red5(s - 1)) lit = s;
    }
    ASSERT_GT(lit, 1u) << "the command is met during the fade";
    // Snapshot s follows step s and the pass after it, where the command ran.
    EXPECT_EQ(red5(lit), 63);
    for (std::size_t s = lit + 1; s < 64; ++s) EXPECT_EQ(red5(s), red5(s - 1) - 1) << s;
    const int steps_left = int(64 - lit);
    const std::uint8_t* entry5 = stage.pc.dac().rgb.data() + 15;
    EXPECT_EQ(int(entry5[0]), 63 - steps_left);
    EXPECT_EQ(int(entry5[1]), std::max(50 - steps_left, 0));
    EXPECT_EQ(int(entry5[2]), std::max(40 - steps_left, 0));
    EXPECT_GT(int(entry5[0]), 0) << "still lit at the end";
}

}  // namespace
