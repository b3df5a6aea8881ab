// The text-screen dissolves: the palette fade and the two glyph slides, step by step, on the
// text mode the virtual PC starts in.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/transitions/stage.hpp"
#include "transitions/transitions.hpp"

namespace {

using transitions_test::Op;
using transitions_test::Stage;

constexpr std::size_t font_size = 8192;

bool is_font_read(const Op& op) {
    return op.kind == Op::Kind::read && op.value == 0xA0000 && op.length == font_size;
}
bool is_font_write(const Op& op) {
    return op.kind == Op::Kind::write && op.value == 0xA0000 && op.length == font_size;
}

// Every byte value in every position class: byte i of the font is i mod 256 to start.
void fill_font(Stage& stage) {
    for (std::size_t i = 0; i < font_size; ++i) stage.pc.vga().plane2[i] = std::uint8_t(i);
}

struct SlideCase {
    int effect;
    const char* name;
    std::uint8_t (*after)(std::uint8_t start, int steps);
};

const SlideCase slide_cases[] = {
    {2, "Right", [](std::uint8_t v, int k) { return std::uint8_t(v >> k); }},
    {3, "Left", [](std::uint8_t v, int k) { return std::uint8_t((v << k) & 0xFF); }},
};

class GlyphSlide : public ::testing::TestWithParam<SlideCase> {
  protected:
    Stage stage;
    std::vector<std::vector<std::uint8_t>> font_at_read;  // font k: after k steps
    std::vector<std::uint32_t> ticks_at_read, ticks_at_write;

    void SetUp() override {
        fill_font(stage);
        stage.bus.before = [this](const Op& op) {
            const auto& plane = stage.pc.vga().plane2;
            if (is_font_read(op)) {
                font_at_read.emplace_back(plane.begin(), plane.begin() + font_size);
                ticks_at_read.push_back(stage.pc.tick_count());
            }
            if (is_font_write(op)) ticks_at_write.push_back(stage.pc.tick_count());
        };
    }
};

// Each step reads the font back, so after step k every byte is its start shifted by k bits.
TEST_P(GlyphSlide, EveryStepShiftsTheFontReadBackByOneBit) {
    const SlideCase& c = GetParam();
    transitions::run_text_dissolve(stage.in, std::uint8_t(c.effect));

    ASSERT_EQ(font_at_read.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        for (std::size_t i = 0; i < font_size; ++i) {
            ASSERT_EQ(font_at_read[std::size_t(k)][i], c.after(std::uint8_t(i), k))
                << "byte " << i << " after step " << k;
        }
    }
    // The glyph row 81h one step on: 40h sliding right, 02h sliding left.
    EXPECT_EQ(font_at_read[1][0x81], c.effect == 2 ? 0x40 : 0x02);
    const auto& plane = stage.pc.vga().plane2;
    EXPECT_TRUE(std::all_of(plane.begin(), plane.begin() + font_size,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_P(GlyphSlide, LeavesTheAdapterInTextAccess) {
    transitions::run_text_dissolve(stage.in, std::uint8_t(GetParam().effect));
    const vpc::Vga& vga = stage.pc.vga();
    EXPECT_FALSE(vga.font_access());
    EXPECT_EQ(vga.seq[2], 0x03);
    EXPECT_EQ(vga.seq[4], 0x03);
    EXPECT_EQ(vga.gc[5], 0x10);
    EXPECT_EQ(vga.gc[6], 0x0E);
    EXPECT_EQ(vga.gc[4], 0x00);
    EXPECT_EQ(vga.memory_map(), 3) << "text cells at B800h";
}

// A delay of a tenth of a second between each read and its write, two tick changes; the last
// write ends the dissolve without a further delay. A blank font takes the same 8 steps.
TEST_P(GlyphSlide, WaitsTwoTickChangesBeforeEachFontWriteAndNoneAfterTheLast) {
    for (std::size_t i = 0; i < font_size; ++i) stage.pc.vga().plane2[i] = 0;
    transitions::run_text_dissolve(stage.in, std::uint8_t(GetParam().effect));
    ASSERT_EQ(ticks_at_read.size(), 8u);
    ASSERT_EQ(ticks_at_write.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(ticks_at_write[k] - ticks_at_read[k], 2u) << "step " << k;
    }
    const auto last_write =
        std::find_if(stage.bus.events.rbegin(), stage.bus.events.rend(), is_font_write);
    EXPECT_TRUE(std::none_of(stage.bus.events.rbegin(), last_write,
                             [](const Op& op) { return op.kind == Op::Kind::halt; }));
}

INSTANTIATE_TEST_SUITE_P(Dissolves, GlyphSlide, ::testing::ValuesIn(slide_cases),
                         [](const ::testing::TestParamInfo<SlideCase>& info) {
                             return std::string(info.param.name);
                         });

// A palette whose largest component is m: black after m steps of dissolve 1, and all 64
// steps with their 64 waits still run.
TEST(PaletteDissolve, IsBlackAfterAsManyStepsAsTheLargestComponent) {
    for (int m : {0, 1, 30, 63}) {
        Stage stage;
        std::vector<std::uint8_t> start(768);
        for (std::size_t i = 0; i < start.size(); ++i) {
            start[i] = std::uint8_t((i * 29) % std::size_t(m + 1));
        }
        start[100] = std::uint8_t(m);
        stage.bus.recording = false;
        stage.machine.set_palette_range(0, 256, start.data());
        stage.bus.recording = true;

        std::vector<std::vector<std::uint8_t>> seen;  // palette after s steps
        stage.bus.before = [&](const Op& op) {
            if (transitions_test::is_palette_read(op)) seen.push_back(stage.dac());
        };
        const Stage::Length length =
            stage.measure([&] { transitions::run_text_dissolve(stage.in, 1); });

        ASSERT_EQ(seen.size(), 64u) << m;
        for (std::size_t s = 0; s < seen.size(); ++s) {
            for (std::size_t i = 0; i < 768; ++i) {
                ASSERT_EQ(int(seen[s][i]), std::max(int(start[i]) - int(s), 0))
                    << "m " << m << ", component " << i << " after step " << s;
            }
        }
        auto black = [](const std::vector<std::uint8_t>& p) {
            return std::all_of(p.begin(), p.end(), [](std::uint8_t b) { return b == 0; });
        };
        EXPECT_TRUE(black(seen[std::size_t(m)])) << m;
        if (m > 0) {
            EXPECT_FALSE(black(seen[std::size_t(m - 1)])) << m;
        }
        EXPECT_TRUE(black(stage.dac())) << m;
        EXPECT_TRUE(std::all_of(stage.work->palette_work.begin(), stage.work->palette_work.end(),
                                [](std::uint8_t b) { return b == 0; }))
            << m;
        EXPECT_EQ(stage.count(transitions_test::is_retrace_wait), 64u) << m;
        EXPECT_EQ(stage.count(transitions_test::is_palette_write_start), 64u) << m;
        // Reading and writing the palette fit in a refresh: one refresh a step.
        EXPECT_EQ(length.refreshes, 64) << m;
    }
}

// Dissolve 0, and the numbers past the table, which do the same: no port, memory or BIOS
// access at all, so palette, font and screen stay as they were.
TEST(NoDissolve, TouchesNothing) {
    for (int effect : {0, 4, 255}) {
        Stage stage;
        fill_font(stage);
        const std::vector<std::uint8_t> palette = stage.dac();
        const auto cells = stage.pc.vga().text_cells;
        const vpc::Nanos start = stage.pc.now();
        transitions::run_text_dissolve(stage.in, std::uint8_t(effect));
        EXPECT_TRUE(stage.bus.events.empty()) << effect;
        EXPECT_EQ(stage.pc.now(), start) << effect;
        EXPECT_EQ(stage.dac(), palette) << effect;
        EXPECT_EQ(stage.pc.vga().text_cells, cells) << effect;
        for (std::size_t i = 0; i < font_size; ++i) {
            ASSERT_EQ(stage.pc.vga().plane2[i], std::uint8_t(i)) << effect;
        }
    }
}

}  // namespace
