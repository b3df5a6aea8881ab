// The scroll band: glyph placement and the shift, the bounce, and compositing behind the mask
// colours into the screen rows under the band.
#include "scroller/band.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "palette/cycling.hpp"
#include "scroller/commands.hpp"
#include "scroller/glyph.hpp"
#include "tests/scroller/stage.hpp"
#include "tests/support/allocation_count.hpp"

namespace {

using stage_test::Stage;
using Kind = test_support::BusEvent::Kind;

// One full refresh of the scroller's work in the order a frame needs it. The composite comes last
// so that it draws the band as this pass has just shifted and moved it. Both tests of the starting
// data loop over this function.
void pass(Stage& s) {
    palette::frame_tick(s.in);
    scroller::scroll_step(s.in);
    scroller::bounce_step(s.in);
    scroller::composite_and_show(s.in);
}

// Band columns of row `row` that hold text.
std::vector<int> text_columns(const Stage& s, int row) {
    // A byte of 0 means no text at that column. The scan runs over the whole band width, which
    // goes past the 320 screen columns, so callers that want only the visible part must drop
    // columns 320 and up themselves.
    std::vector<int> cols;
    for (int x = 0; x < intro::band_width; ++x) {
        if (s.work->band[std::size_t(row)][std::size_t(x)] != 0) cols.push_back(x);
    }
    return cols;
}

// ---------------------------------------------------------------------------------------
// Bounce

TEST(Bounce, TheSequenceBetweenLimits127And153) {
    // Only the mode is set here. The limits 127 and 153 and the first row 127 come from the
    // stage's starting values, so changing those values breaks this test.
    Stage s;
    s.data->scroller.bounce_mode = 0;
    // Down from 127: 128 .. 152, 152 again (the turn), 151 .. 128, 128 again, 129.
    std::vector<int> expected;
    // A step that would land on a limit flips the direction and leaves the row alone, so 152 and
    // 128 each appear twice and 153 and 127 never do. That gives 25 rows down, 25 rows up and two
    // more: 52 steps.
    for (int y = 128; y <= 152; ++y) expected.push_back(y);
    for (int y = 152; y >= 128; --y) expected.push_back(y);
    expected.push_back(128);
    expected.push_back(129);
    std::vector<int> seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        scroller::bounce_step(s.in);
        seen.push_back(s.data->scroller.band_y);
    }
    EXPECT_EQ(seen, expected);
}

// The state before one step and what must stand after it. Mode 0 moves down, mode 4 stands, and
// the other modes tried here move up.
struct BounceCase {
    const char* name;
    std::uint8_t mode;
    std::uint16_t y, top, bottom;
    std::uint16_t y_after;
    std::uint8_t mode_after;
};

class BounceTurn : public ::testing::TestWithParam<BounceCase> {};

TEST_P(BounceTurn, OneStep) {
    const BounceCase c = GetParam();
    Stage s;
    auto& sc = s.data->scroller;
    sc.bounce_mode = c.mode;
    sc.band_y = c.y;
    sc.band_top = c.top;
    sc.band_bottom = c.bottom;
    scroller::bounce_step(s.in);
    EXPECT_EQ(sc.band_y, c.y_after) << c.name;
    EXPECT_EQ(sc.bounce_mode, c.mode_after) << c.name;
}

// A turn costs one step without movement: at 152 with the bottom at 153 the row stays 152 and the
// mode becomes 1. Outside the limits the row is not pulled back in at once: 160 moving down just
// turns, while 100 moving down walks in one row at a time. From row 0 the upward step must not
// wrap to 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, BounceTurn,
    ::testing::Values(BounceCase{"down onto the bottom turns", 0, 152, 127, 153, 152, 1},
                      BounceCase{"up onto the top turns", 1, 128, 127, 153, 128, 0},
                      BounceCase{"any other mode moves up", 9, 140, 127, 153, 139, 9},
                      BounceCase{"mode 4 stands", 4, 140, 150, 141, 140, 4},
                      BounceCase{"below the limits moving down turns", 0, 160, 127, 153, 160, 1},
                      BounceCase{"above the limits moving up turns", 1, 100, 127, 153, 100, 0},
                      BounceCase{"above the limits moving down comes in", 0, 100, 127, 153, 101, 0},
                      BounceCase{"up from row 0 turns without moving", 1, 0, 0, 50, 0, 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so the
        // spaces of the case names are replaced.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(Bounce, ALimitTwoRowsApartHoldsTheBandWhileTheModeFlips) {
    Stage s;
    auto& sc = s.data->scroller;
    // Row 101 is the only row strictly between the limits. Down would reach 102 and up would reach
    // 100, so each step just flips the mode: 1 after step 0, 0 after step 1, and so on.
    sc.band_top = 100;
    sc.band_bottom = 102;
    sc.band_y = 101;
    sc.bounce_mode = 0;
    for (int i = 0; i < 6; ++i) {
        scroller::bounce_step(s.in);
        EXPECT_EQ(sc.band_y, 101);
        EXPECT_EQ(sc.bounce_mode, i % 2 == 0 ? 1 : 0);
    }
}

TEST(Bounce, ModeFourNeverMoves) {
    Stage s;
    auto& sc = s.data->scroller;
    // Neither mode nor row is set, since the stage starts with mode 4 at row 127. The first two
    // limit pairs leave row 127 outside or have top and bottom crossed, which would turn or move a
    // band in another mode.
    for (const auto& [top, bottom] : {std::pair{0, 0}, {200, 10}, {127, 153}}) {
        sc.band_top = std::uint16_t(top);
        sc.band_bottom = std::uint16_t(bottom);
        for (int i = 0; i < 20; ++i) scroller::bounce_step(s.in);
        EXPECT_EQ(sc.band_y, 127);
        EXPECT_EQ(sc.bounce_mode, 4);
    }
}

// ---------------------------------------------------------------------------------------
// Glyph placement and the shift

// A bank font whose every glyph marks only its leftmost column, so each glyph in the band is
// one text column at its left edge.
void marker_font(Stage& s) {
    for (int code = 0; code < 256; ++code)
        s.set_bank_glyph(0, 14, std::uint8_t(code), std::vector<std::uint8_t>(14, 0x80));
}

TEST(Scroll, GlyphsEveryFourPassesAtSpeed2ThenEveryPassAtSpeed8EightColumnsApart) {
    Stage s;
    marker_font(s);
    s.set_text("ABCD[Ts 2]EFGH[END]");
    scroller::layout_font(s.in);
    std::vector<int> placed;  // passes (from 0) that took a character
    // A glyph is 8 columns wide, so at speed 2 one is due every 8 / 2 = 4 passes: A to D come in
    // at passes 0, 4, 8 and 12. At pass 16 the command runs on the way to E, and from there speed
    // 8 takes one glyph per pass.
    for (int p = 0; p < 20; ++p) {
        // The text position changes only in a pass that reads text, so comparing it before and
        // after tells whether a glyph was due.
        const std::uint16_t before = s.data->scroller.text_pos;
        scroller::scroll_step(s.in);
        if (s.data->scroller.text_pos != before) placed.push_back(p);
        if (p == 16) {
            // The new speed already counts in the pass that ran the command: E is shifted by 8 at
            // once, the fill is full again, and F follows in pass 17. With the old speed the gap
            // between E and F would be wrong.
            EXPECT_EQ(s.data->scroller.column_fill, 8) << "after the speed change";
        }
    }
    EXPECT_EQ(placed, (std::vector<int>{0, 4, 8, 12, 16, 17, 18, 19}));
    // Each glyph's marker column: the last placed (H) at 312, eight apart to the left. Columns
    // 320 and up keep bytes of the newest glyph, which the next one overwrites.
    std::vector<int> cols = text_columns(s, 10);
    cols.erase(std::remove_if(cols.begin(), cols.end(), [](int x) { return x >= 320; }),
               cols.end());
    const std::vector<int> expected = {312 - 8 * 7, 312 - 8 * 6, 312 - 8 * 5, 312 - 8 * 4,
                                       312 - 8 * 3, 312 - 8 * 2, 312 - 8,     312};
    EXPECT_EQ(cols, expected);
}

TEST(Scroll, ANewGlyphIsShiftedInTheSamePass) {
    // The second number of each pair only labels the case in the failure message.
    for (const auto& [speed, n] : {std::pair{2, 0}, {4, 1}, {8, 2}}) {
        Stage s;
        s.set_bank_glyph(0, 14, 'A', std::vector<std::uint8_t>(14, 0xFF));
        s.set_text("A[END]");
        // The speed is set before the layout because layout_font derives the length of the row
        // move from it.
        s.data->scroller.scroll_speed = std::uint16_t(speed);
        scroller::layout_font(s.in);
        scroller::scroll_step(s.in);
        const std::vector<int> cols = text_columns(s, 10);
        // Stops here when the band is empty, since front() on an empty vector is undefined.
        ASSERT_FALSE(cols.empty());
        // The glyph came in at 320..327; its first `speed` columns now stand at 320 - speed.
        EXPECT_EQ(cols.front(), 320 - speed) << "speed " << speed << " case " << n;
        // The glyph is solid, so the number of text columns left of 320 equals the distance
        // shifted: 2, 4 or 8.
        EXPECT_EQ(std::count_if(cols.begin(), cols.end(), [](int x) { return x < 320; }), speed);
    }
}

// The band's bits (which columns hold text, what the composite goes by) stay those of its
// pixels through every shift and glyph, and each row's end stays at or past its text: at each
// speed, with the row's stored move length and with shorter ones that leave the row's right part
// where it was.
TEST(Scroll, TheBandBitsFollowItsPixelsThroughEveryShift) {
    if (!scroller::band_bits_kept) GTEST_SKIP() << "kept only where the word is 32 bits (word32.*)";
    for (const int speed : {2, 4, 8}) {
        // The value -1 keeps the length that layout_font chose. A word is two bytes, so 15, 16 and
        // 17 move 30, 32 and 34 columns, just below, at and just above a 32-bit group. The value
        // 65535 is far longer than a row.
        for (const int copy_words : {-1, 0, 1, 15, 16, 17, 100, 161, 65535}) {
            Stage s;
            // Rows with single bits, gaps, solid runs and nothing at all, so that a bit shifted to
            // the wrong column or left behind shows up in some row.
            s.set_bank_glyph(
                0, 14, 'A',
                {0xFF, 0x81, 0x42, 0x24, 0x18, 0, 0xA5, 0x5A, 1, 0x80, 0xF0, 0x0F, 0x3C, 0xC3});
            s.set_bank_glyph(0, 14, 'B', std::vector<std::uint8_t>(14, 0x11));
            s.set_text("AB A[Ts 2]BB AB[END]");
            s.data->scroller.scroll_speed = std::uint16_t(speed);
            scroller::layout_font(s.in);
            // This must follow layout_font, which would overwrite it. It holds until the [Ts 2] in
            // the text lays the font out again for speed 8, so one run covers both the forced
            // length and the change back to a regular one.
            if (copy_words >= 0) s.data->scroller.copy_words = std::uint16_t(copy_words);
            for (int p = 0; p < 90; ++p) {
                scroller::scroll_step(s.in);
                // A copy is needed because sync_band_bits rebuilds the same member from the
                // pixels. The copy is what the shift kept up step by step, and the rebuilt one is
                // the reference.
                const intro::BandBits kept = s.work->band_bits;
                scroller::sync_band_bits(*s.work);
                for (std::size_t r = 0; r < kept.bits.size(); ++r) {
                    ASSERT_EQ(kept.bits[r], s.work->band_bits.bits[r])
                        << "speed " << speed << " copy_words " << copy_words << " pass " << p
                        << " row " << r;
                    // The kept end may lie past the text, never before it.
                    ASSERT_GE(kept.end[r], s.work->band_bits.end[r]) << "row " << r;
                }
            }
        }
    }
}

TEST(Scroll, TheEndMarkerGivesASpaceAndTheTextStartsAgain) {
    Stage s;
    // At speed 8 each pass takes one glyph, so four passes show A, B, the space for the end
    // marker, and A again.
    s.data->scroller.scroll_speed = 8;
    s.set_bank_glyph(0, 14, 'A', std::vector<std::uint8_t>(14, 0xFF));
    s.set_bank_glyph(0, 14, 'B', std::vector<std::uint8_t>(14, 0x18));
    s.set_bank_glyph(0, 14, ' ', std::vector<std::uint8_t>(14, 0x3C));  // a visible space
    s.set_text("AB[END]");
    scroller::layout_font(s.in);
    std::vector<std::uint8_t> row10;
    for (int p = 0; p < 4; ++p) {
        scroller::scroll_step(s.in);
        // The strip holds the glyph just placed.
        int bits = 0;
        // Packs the 8 columns of strip row 10 into a byte, leftmost column in bit 7, so it can be
        // compared with the font bytes set above. Row 10 is the first glyph row: a 14-row glyph is
        // centred in the 32-row cell at (32 - 14) / 2 = 9, below one blank row.
        for (int c = 0; c < 8; ++c) bits |= (s.work->strip[10][std::size_t(c)] != 0) << (7 - c);
        row10.push_back(bits == 0xFF ? 'A' : bits == 0x18 ? 'B' : bits == 0x3C ? ' ' : '?');
        if (p == 2) {
            // The position names the character read last, and reading steps forward first. From
            // 0xFFFF the 16-bit step wraps to 0, which is where the A of the next pass is read.
            EXPECT_EQ(s.data->scroller.text_pos, 0xFFFF);
        }
    }
    EXPECT_EQ(row10, (std::vector<std::uint8_t>{'A', 'B', ' ', 'A'}));
    EXPECT_EQ(s.data->scroller.text_pos, 0);
}

TEST(Scroll, TheShiftIsChargedOnTheClockAsABlockMoveOfEachRow) {
    Stage s;
    scroller::layout_font(s.in);
    // With no glyph due, the time measured below is that of the shift. At speed 2 the move is 163
    // words, or 326 bytes, a row, so the least cost is 34 * 326 * 30 = 332520 ns.
    s.data->scroller.column_fill = 0;  // no glyph this pass
    const vpc::Nanos before = s.pc.now();
    scroller::scroll_step(s.in);
    // 34 rows of 326 bytes at 30 ns a byte of a RAM block move.
    EXPECT_GE(s.pc.now() - before, 34 * 326 * 30);
}

// ---------------------------------------------------------------------------------------
// Compositing

struct Composited {
    // A stage whose picture uses only colours 1 to 7, so the text colours 200 and 9 and the junk
    // colour 99 used below cannot be mistaken for picture. The picture is filled before it is
    // shown, so screen and stored picture agree when a test starts.
    Stage s;
    Composited() {
        for (std::size_t i = 0; i < s.data->picture.pixels.size(); ++i) {
            s.data->picture.pixels[i] = std::uint8_t(1 + i % 7);  // colours 1..7
        }
        s.show_picture();
    }
    // Reads what the display memory holds, as opposed to picture(), which reads the stored copy
    // that the expected values come from.
    std::uint8_t screen(int x, int y) const {
        return s.pc.vga().frame_buffer[std::size_t(y) * 320 + std::size_t(x)];
    }
    std::uint8_t picture(int x, int y) const {
        return s.data->picture.pixels[std::size_t(y) * 320 + std::size_t(x)];
    }
};

TEST(Composite, TextGoesBehindMaskColoursAndBandZeroShowsThePicture) {
    Composited c;
    auto& sc = c.s.data->scroller;
    // The starting window covers only columns 169 to 214, so it is opened to the full width for
    // the test to see each column.
    sc.window_left = 0;
    sc.window_right = 320;
    sc.mask_colours[3] = 4;  // picture colour 4 stays in front
    for (auto& row : c.s.work->band) row.fill(200);
    c.s.work->band[5].fill(0);
    // The band was written directly, without scroll_step. The composite finds text by the band's
    // bits, so they must be rebuilt from the pixels first, or it would work from the old ones.
    scroller::sync_band_bits(*c.s.work);
    scroller::composite_and_show(c.s.in);
    for (int r = 0; r < 34; ++r) {
        for (int x = 0; x < 320; ++x) {
            const int y = 127 + r;
            const std::uint8_t pic = c.picture(x, y);
            // Row 5 of the band is zero, so the picture shows there whatever its colour. Elsewhere
            // only picture colour 4 stays in front of the text.
            const std::uint8_t want = (r == 5 || pic == 4) ? pic : 200;
            ASSERT_EQ(c.screen(x, y), want) << "x " << x << " row " << r;
        }
    }
}

TEST(Composite, AMaskEntryOfZeroKeepsTextOffColourZeroAndEmptyEntriesHideNothing) {
    Composited c;
    auto& sc = c.s.data->scroller;
    // Screen row 130 is band row 3, as the band starts at 127. Even columns get 255 and odd
    // columns 0, the two ends of the colour range.
    for (int x = 0; x < 320; ++x)
        c.s.data->picture.pixels[130 * 320 + std::size_t(x)] = std::uint8_t(x % 2 ? 0 : 255);
    sc.window_left = 0;
    sc.window_right = 320;
    for (auto& row : c.s.work->band) row.fill(9);
    scroller::sync_band_bits(*c.s.work);
    // 277 is outside the range of a byte, so no pixel can equal it. A comparison cut to 8 bits
    // would instead hide text behind colour 277 - 256 = 21.
    sc.mask_colours[0] = 277;  // all eight empty
    scroller::composite_and_show(c.s.in);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(c.screen(x, 130), 9);
    // Only the entry changes between the two composites, and forget_mask_rows is not called. The
    // second composite has to notice the new mask set by itself.
    sc.mask_colours[6] = 0;
    scroller::composite_and_show(c.s.in);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(c.screen(x, 130), x % 2 ? 0 : 9);
    EXPECT_TRUE(scroller::is_mask_colour(*c.s.data, 0));
    EXPECT_FALSE(scroller::is_mask_colour(*c.s.data, 255));
    EXPECT_FALSE(scroller::is_mask_colour(*c.s.data, 277 - 256)) << "no match modulo 256";
}

TEST(Composite, OnlyTheWindowShowsText) {
    struct WindowCase {
        std::uint16_t left, right;
        int first_shown, last_shown;  // -1: nothing
    };
    // The right edge is exclusive: 169 to 215 shows columns 169 to 214, which is 46 of them. An
    // edge past the screen is cut at 320, and a window that is empty, reversed or wholly off the
    // screen shows no text.
    for (const WindowCase w : {WindowCase{169, 215, 169, 214}, WindowCase{0, 320, 0, 319},
                               WindowCase{300, 400, 300, 319}, WindowCase{200, 100, -1, -1},
                               WindowCase{50, 50, -1, -1}, WindowCase{330, 65535, -1, -1}}) {
        Composited c;
        auto& sc = c.s.data->scroller;
        sc.window_left = w.left;
        sc.window_right = w.right;
        for (auto& row : c.s.work->band) row.fill(200);
        scroller::sync_band_bits(*c.s.work);
        scroller::composite_and_show(c.s.in);
        for (int x = 0; x < 320; ++x) {
            const bool shown = w.first_shown >= 0 && x >= w.first_shown && x <= w.last_shown;
            ASSERT_EQ(c.screen(x, 140), shown ? 200 : c.picture(x, 140))
                << "window " << w.left << ".." << w.right << " x " << x;
        }
    }
}

// Each pixel against the rule itself, with text and picture bytes mixed within every run of
// eight (high-bit colours, zeros, mask colours side by side) and windows that start and end
// inside such a run.
TEST(Composite, EveryPixelFollowsTheRuleAtAnyWindowAndMaskSet) {
    struct Case {
        std::uint16_t left, right;
        std::array<std::uint16_t, 8> masks;
    };
    // The second set puts 0x7F, 0x80, 0xFE and 255 side by side, where arithmetic on several bytes
    // at once could carry from one into the next. The window 7 to 9 shows just columns 7 and 8,
    // one on each side of a boundary of eight.
    const Case cases[] = {
        {0, 320, {255, 277, 277, 277, 277, 277, 277, 277}},
        {3, 317, {0x80, 0x7F, 1, 255, 0xFE, 277, 300, 277}},
        {13, 22, {4, 4, 4, 4, 4, 4, 4, 4}},
        {1, 320, {0, 277, 277, 277, 277, 277, 277, 277}},
        {7, 9, {277, 277, 277, 277, 277, 277, 277, 277}},
    };
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The middle bits
    // are taken because the low bits of such a generator repeat after a short period.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return std::uint8_t(seed >> 16);
    };
    for (const Case& k : cases) {
        Composited c;
        auto& sc = c.s.data->scroller;
        sc.window_left = k.left;
        sc.window_right = k.right;
        for (std::size_t i = 0; i < 8; ++i) sc.mask_colours[i] = k.masks[i];
        // Zero is listed twice so that about a quarter of the bytes are empty text or colour 0.
        // The other values are mostly ones that the mask sets above name.
        const std::uint8_t palette[] = {0, 0, 1, 4, 0x7F, 0x80, 0xFE, 255};
        for (auto& p : c.s.data->picture.pixels) p = palette[next() % 8];
        for (auto& row : c.s.work->band) {
            for (auto& b : row) b = palette[next() % 8];
        }
        scroller::sync_band_bits(*c.s.work);
        // The first pass finds no mask rows and looks at the picture; it makes them for the
        // rows after the screen write, and the second pass takes the text through them. The
        // third follows a new picture whose mask rows were forgotten.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 2) {
                for (auto& p : c.s.data->picture.pixels) p = palette[next() % 8];
                // The mask rows are derived from the picture. Without this call the composite
                // would go on hiding text by the colours of the old picture.
                scroller::forget_mask_rows(*c.s.work);
            }
            scroller::composite_and_show(c.s.in);
            for (int r = 0; r < 34; ++r) {
                for (int x = 0; x < 320; ++x) {
                    const std::uint8_t pic = c.picture(x, 127 + r);
                    const std::uint8_t text = c.s.work->band[std::size_t(r)][std::size_t(x)];
                    // The pixel is compared with the full 16-bit entry, so 277 and 300 match
                    // nothing here, just as the composite must treat them.
                    const bool masked =
                        std::find(k.masks.begin(), k.masks.end(), pic) != k.masks.end();
                    const bool shown = x >= k.left && x < k.right && text != 0 && !masked;
                    ASSERT_EQ(c.screen(x, 127 + r), shown ? text : pic)
                        << "pass " << pass << " window " << k.left << ".." << k.right << " x " << x
                        << " row " << r;
                }
            }
        }
    }
}

TEST(Composite, OneScreenWriteOfThe34RowsAfterTheRetraceWait) {
    // The last row where 34 rows still fit on a 200-row screen is 200 - 34 = 166. Larger values,
    // up to 65535, are cut to it, so the write never runs past the screen.
    for (const auto& [band_y, row] :
         {std::pair{127, 127}, {0, 0}, {166, 166}, {180, 166}, {65535, 166}}) {
        Composited c;
        c.s.data->scroller.band_y = std::uint16_t(band_y);
        // Recording starts only after the setup, so the write that first showed the picture is not
        // counted.
        c.s.bus.recording = true;
        scroller::composite_and_show(c.s.in);
        std::vector<test_support::BusEvent> writes;
        long poll_index = -1, write_index = -1;
        for (std::size_t i = 0; i < c.s.bus.events.size(); ++i) {
            const auto& e = c.s.bus.events[i];
            // Port 0x3DA is the VGA status register that tells of the retrace. The index ends up
            // at the last poll, so the check below means that no polling happens after the write.
            // It stays -1 if there was no poll, which needs its own check because -1 is also less
            // than the write's index.
            if (e.kind == Kind::poll && e.port_or_vector == 0x3DA) poll_index = long(i);
            if (e.kind == Kind::write) {
                writes.push_back(e);
                write_index = long(i);
            }
        }
        ASSERT_EQ(writes.size(), 1u);
        // The frame buffer starts at 0xA0000 with 320 bytes a row. For row 127 that is 0xA0000 +
        // 40640 = 0xA9EC0.
        EXPECT_EQ(writes[0].value, 0xA0000u + std::uint32_t(row) * 320u) << "band_y " << band_y;
        EXPECT_EQ(writes[0].length, 34u * 320u);
        EXPECT_LT(poll_index, write_index) << "the wait comes first";
        EXPECT_GE(poll_index, 0);
    }
}

TEST(Composite, TheRowsComeFromTheStoredPictureNotTheScreen) {
    Composited c;
    std::vector<std::uint8_t> junk(64000, 99);
    // Overwrites the screen alone and leaves the stored picture as it was. A composite that read
    // its background back from the screen would give 99. Row 160 is the band's last, 127 + 33, and
    // row 161 the first below it.
    c.s.machine.write_memory(machine::frame_buffer_address, junk.data(), 64000);
    scroller::composite_and_show(c.s.in);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(c.screen(x, 127), c.picture(x, 127));
        ASSERT_EQ(c.screen(x, 160), c.picture(x, 160));
        ASSERT_EQ(c.screen(x, 161), 99) << "the rest of the screen is never written";
    }
}

// ---------------------------------------------------------------------------------------
// The starting data set

// Checks every presented refresh against the picture: any other pixel must be text colour 39
// inside the window on the glyph rows.
struct TextRegionHost : vpc::Host {
    // Stays null during setup, and present() skips frames until it is set, so the screen before
    // the picture is shown does not count as stray pixels.
    const intro::IntroData* data = nullptr;
    long frames = 0, stray = 0, full_frames = 0;
    void present(const vpc::Frame& f) override {
        if (f.kind != vpc::Frame::Kind::graphics || data == nullptr) return;
        ++frames;
        long text = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const std::size_t i = std::size_t(y) * 320 + std::size_t(x);
                if (f.pixels[i] == data->picture.pixels[i]) continue;
                // The window holds columns 169 to 214 and the glyph 14 rows from 137, which is
                // band row 127 plus 10. A pixel of colour 39 outside this rectangle is stray as
                // well.
                if (f.pixels[i] == 39 && x >= 169 && x <= 214 && y >= 137 && y <= 150) {
                    ++text;
                } else {
                    ++stray;
                }
            }
        }
        // 46 columns by 14 rows make 644 pixels, which is reached only when solid glyphs cover the
        // whole window.
        if (text == 46 * 14) ++full_frames;
    }
};

TEST(StartingValues, TextShowsInColumns169To214OnRows137To150InColour39) {
    TextRegionHost host;
    Stage s(&host);
    for (std::size_t i = 0; i < s.data->picture.pixels.size(); ++i) {
        s.data->picture.pixels[i] = std::uint8_t(1 + (i * 7) % 200);
    }
    // The picture must not hold colour 39 where text can go, and holds no 255.
    for (auto& p : s.data->picture.pixels) {
        if (p == 39) p = 40;
    }
    // A solid glyph for every printable code, so a full window leaves no gap.
    for (int code = 33; code < 127; ++code)
        s.set_bank_glyph(0, 14, std::uint8_t(code), std::vector<std::uint8_t>(14, 0xFF));
    std::string text;
    // The codes run from '!' to 'z', all of which have a solid glyph. The '[' among them is always
    // followed by a backslash, which is no letter and so is shown as a glyph, and no command runs.
    for (int i = 0; i < 331; ++i) text += char('!' + i % 90);
    s.set_text(text + "[END]");
    s.show_picture();
    scroller::layout_font(s.in);
    host.data = s.data.get();
    // At speed 2 this takes 400 / 4 = 100 glyphs, fewer than the text holds, so the blank at the
    // end marker never comes into view. Two refreshes a pass make about 800 frames, hence the
    // bound of 700 below.
    for (int p = 0; p < 400; ++p) pass(s);
    EXPECT_GT(host.frames, 700);
    EXPECT_EQ(host.stray, 0);
    EXPECT_GT(host.full_frames, 0) << "once the window is full no text pixel is hidden";
    EXPECT_EQ(s.data->scroller.band_y, 127);
}

TEST(StartingValues, APassTakesTwoRefreshesAndAllocatesNothing) {
    Stage s;
    s.show_picture();
    scroller::layout_font(s.in);
    // Four passes are one full glyph cycle at speed 2, so the work of the first passes is over
    // before counting and timing start.
    for (int p = 0; p < 4; ++p) pass(s);
    const vpc::Nanos start = s.pc.now();
    const long before = allocation_count::allocations.load();
    // Counting is on only around the loop, so allocations by the stage and by the test framework
    // stay out of the total.
    allocation_count::counting = true;
    for (int p = 0; p < 100; ++p) pass(s);
    allocation_count::counting = false;
    EXPECT_EQ(allocation_count::allocations.load() - before, 0);
    // The length of one refresh in simulated time: dots in a frame divided by dots a second. Two
    // refreshes for each of 100 passes give 200, with a tolerance of one.
    const double refresh_ns = double(vpc::dots_per_frame) * 1e9 / double(vpc::dot_clock_hz);
    const double refreshes = double(s.pc.now() - start) / refresh_ns;
    EXPECT_NEAR(refreshes, 200.0, 1.0);
}

}  // namespace
