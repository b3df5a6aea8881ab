// Scroller settings outside their limits, as a scroll text's commands or a data set can leave
// them: every pass stays on the screen and inside the band, the window and the Picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scroller/band.hpp"
#include "scroller/commands.hpp"
#include "scroller/glyph.hpp"
#include "tests/scroller/stage.hpp"

namespace {

using stage_test::Stage;

constexpr std::uint8_t picture_colour = 1;
constexpr std::uint8_t text_colour = 7;

// A picture of one colour on screen, a band full of text, no mask colours: every screen pixel
// that the composite lays text on turns to text_colour, every other keeps picture_colour.
struct FullBand : Stage {
    FullBand() {
        data->picture.pixels.fill(picture_colour);
        for (auto& m : data->scroller.mask_colours) m = 277;
        show_picture();
        for (auto& row : work->band) row.fill(text_colour);
        scroller::sync_band_bits(*work);
    }
    std::uint8_t screen(int x, int y) const {
        std::uint8_t p = 0;
        const_cast<vpc::Pc&>(pc).read_memory(
            machine::frame_buffer_address + std::uint32_t(y * 320 + x), &p, 1);
        return p;
    }
    // The screen rows that hold text in column x.
    std::vector<int> text_rows(int x) const {
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y)
            if (screen(x, y) == text_colour) rows.push_back(y);
        return rows;
    }
};

// A band row past 166 would put the band's lower rows below the screen and the Picture's end.
TEST(ScrollerRobustness, ABandBelowTheScreenIsDrawnOnItsLast34Rows) {
    for (const std::uint16_t band_y : {167, 199, 250, 65535}) {
        SCOPED_TRACE(band_y);
        FullBand s;
        s.data->scroller.band_y = band_y;
        s.data->scroller.window_left = 0;
        s.data->scroller.window_right = 320;
        scroller::composite_and_show(s.in);
        std::vector<int> expected;
        for (int y = 166; y < 200; ++y) expected.push_back(y);
        EXPECT_EQ(s.text_rows(0), expected);
        EXPECT_EQ(s.text_rows(319), expected);
        EXPECT_EQ(s.data->scroller.band_y, band_y);  // the bounce's row is left alone
    }
}

TEST(ScrollerRobustness, AWindowPastTheScreenIsCutAndAnInvertedOneShowsNothing) {
    struct Case {
        std::uint16_t left, right;
        int first, last;  // columns expected to show text; first > last for none
    };
    for (const Case c : {Case{300, 1000, 300, 319}, Case{0, 65535, 0, 319}, Case{200, 100, 1, 0},
                         Case{320, 400, 1, 0}, Case{65535, 65535, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right);
        FullBand s;
        s.data->scroller.band_y = 100;
        s.data->scroller.window_left = c.left;
        s.data->scroller.window_right = c.right;
        scroller::composite_and_show(s.in);
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= c.first && x <= c.last;
            ASSERT_EQ(s.screen(x, 110), inside ? text_colour : picture_colour) << "column " << x;
        }
    }
}

// A band moving up from row 0 must not wrap to row 65535, whatever its top limit says.
TEST(ScrollerRobustness, ABandMovingUpFromRowZeroTurnsThere) {
    for (const std::uint16_t top : {0, 5, 200, 65535}) {
        SCOPED_TRACE(top);
        Stage s;
        auto& sc = s.data->scroller;
        sc.band_y = 0;
        sc.band_top = top;
        sc.band_bottom = 20;
        sc.bounce_mode = 1;  // up
        std::uint16_t lowest = 0;
        for (int pass = 0; pass < 100; ++pass) {
            scroller::bounce_step(s.in);
            ASSERT_LE(sc.band_y, 20) << "pass " << pass;
            lowest = std::max<std::uint16_t>(lowest, sc.band_y);
        }
        EXPECT_GT(lowest, 0);  // it turned and went down
    }
}

// A stored copy_words that no speed gives (the field lies in the data set) moves no more
// than a band row holds.
TEST(ScrollerRobustness, AStoredCopyWordsBeyondTheRowMovesOnlyTheRow) {
    Stage s;
    auto& sc = s.data->scroller;
    sc.scroll_speed = 8;
    sc.copy_words = 65535;
    sc.column_fill = 0;
    s.set_text("A[END]");
    for (auto& row : s.work->band) row.fill(3);
    scroller::sync_band_bits(*s.work);
    // The CompositeBuffer lies after the band and the strip: an unbounded move of the last row
    // would run into it (and the sanitizers report it).
    s.work->composite.fill(0x55);
    scroller::scroll_step(s.in);
    for (const auto& row : s.work->band) EXPECT_EQ(row[0], 3);
    for (const std::uint8_t b : s.work->composite) ASSERT_EQ(b, 0x55);
}

// cell_height is a field of the data set; a stored value beyond 32 rows (as a data image may
// hold it, before any layout_font) draws at most the 32 rows of the cell, and the margin
// rows stay clear.
TEST(ScrollerRobustness, AStoredCellHeightBeyondTheCellDrawsOnlyTheCell) {
    for (const bool doubled : {false, true}) {
        SCOPED_TRACE(doubled);
        Stage s;
        auto& sc = s.data->scroller;
        scroller::layout_font(s.in);
        sc.double_height = doubled ? 1 : 0;
        sc.cell_height = 65535;
        sc.glyph_offset = 0;
        s.data->scroller.colour_map.fill(9);
        // The height is held to 16, which is then also the glyph stride; a glyph of all rows
        // set at that stride, so every drawn row shows.
        s.set_bank_glyph(0, 16, 200, std::vector<std::uint8_t>(17, 0xFF));
        scroller::draw_glyph(s.in, 200);
        for (const std::uint8_t b : s.work->strip[0]) EXPECT_EQ(b, 0);
        for (const std::uint8_t b : s.work->strip[33]) EXPECT_EQ(b, 0);
        for (const std::uint8_t b : s.work->strip[1]) EXPECT_EQ(b, 9);
    }
}

}  // namespace
