// Glyph cell rendering: the font layout for each height, drawing into the GlyphStrip at
// single and double height, and the ColourMap from the gradient patterns.
#include "scroller/glyph.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "machine/virtual/rom_fonts.hpp"
#include "scroller/commands.hpp"
#include "tests/scroller/stage.hpp"

namespace {

using stage_test::Stage;

// These tests pin down how one character becomes a coloured strip. Each test builds a fresh Stage,
// writes font, scroller or text state straight into its data, calls the scroller functions on
// s.in, and reads the result back from that same data and from the work area. Order matters
// throughout: layout_font turns font number, height and doubling into the source pointer and
// offset that draw_glyph then uses, so it runs after those fields are set and before drawing. The
// later tests check the gradient tables, then feed command text through the interpreter and
// compare the ColourMap it leaves.
struct LayoutCase {
    int height;
    bool doubled;
    int cell_height, glyph_offset;
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// The cell is the font height, doubled on request, and the offset is half of what remains of 32
// rows. Height 14 doubled gives a cell of 28 and an offset of (32 - 28) / 2 = 2.
TEST_P(Layout, CentresTheGlyphInTheCell) {
    const LayoutCase c = GetParam();
    Stage s;
    s.data->scroller.font_number = 5;
    s.data->font_table.font_heights[5] = std::uint16_t(c.height);
    s.data->scroller.double_height = c.doubled ? 1 : 0;
    scroller::layout_font(s.in);
    EXPECT_EQ(s.data->scroller.cell_height, c.cell_height);
    EXPECT_EQ(s.data->scroller.glyph_offset, c.glyph_offset);
}

// Height 1 is the rounding case: (32 - 1) / 2 is 15.5 and the expected offset is 15, so the spare
// row falls below the glyph. Height 16 doubled fills all 32 rows, leaving offset 0.
INSTANTIATE_TEST_SUITE_P(Heights, Layout,
                         ::testing::Values(LayoutCase{8, false, 8, 12}, LayoutCase{8, true, 16, 8},
                                           LayoutCase{14, false, 14, 9},
                                           LayoutCase{14, true, 28, 2},
                                           LayoutCase{16, false, 16, 8},
                                           LayoutCase{16, true, 32, 0}, LayoutCase{7, true, 14, 9},
                                           LayoutCase{1, false, 1, 15}));

// The count is in 16-bit words, so twice the count must equal 328 less the speed in bytes. Speed 4
// gives (328 - 4) / 2 = 162. The second check ties the three table values to that one rule.
TEST(Layout, CopyWordsFollowTheSpeed) {
    Stage s;
    for (const auto& [speed, words] : {std::pair{2, 163}, {4, 162}, {8, 160}}) {
        s.data->scroller.scroll_speed = std::uint16_t(speed);
        scroller::layout_font(s.in);
        EXPECT_EQ(s.data->scroller.copy_words, words) << "speed " << speed;
        EXPECT_EQ(2 * words, 328 - speed);
    }
}

TEST(Layout, FontSourceComesFromTheBankSlotOrTheRom) {
    Stage s;
    intro::FontTable& t = s.data->font_table;
    // Bank fonts: slot font_number - 3, as the far pointer of the slot's first byte.
    for (int font = 3; font <= 7; ++font) {
        // A selector of 0 chooses the font bank here; the ROM cases below use nonzero selectors.
        t.font_selectors[font] = 0;
        s.data->scroller.font_number = std::uint8_t(font);
        scroller::layout_font(s.in);
        EXPECT_EQ(std::uint32_t(s.data->scroller.font_source),
                  s.machine.program_address(s.data->font_bank[std::size_t(font - 3)].data()));
        // Comparing the linear address as well pins down where the bank sits in program memory,
        // with slots 4096 bytes apart: font 5 is slot 2, so it starts 8192 bytes after font 3.
        const std::uint32_t linear = machine::linear_address(s.data->scroller.font_source);
        EXPECT_EQ(linear, vpc::program_base + 17417u + 4096u * std::uint32_t(font - 3));
    }
    // ROM sets: only the selector's low byte counts.
    struct RomCase {
        std::uint16_t selector;
        std::uint16_t offset;
    };
    // Selector 0x0106 has low byte 6 and so must give the same offset as selector 6, 0x5200.
    // Without that case a comparison of the whole word would pass unnoticed.
    for (const RomCase c :
         {RomCase{3, 0x4000}, RomCase{2, 0x4400}, RomCase{6, 0x5200}, RomCase{0x0106, 0x5200}}) {
        t.font_selectors[0] = c.selector;
        s.data->scroller.font_number = 0;
        scroller::layout_font(s.in);
        EXPECT_EQ(std::uint32_t(s.data->scroller.font_source), machine::far_ptr(0xC000, c.offset))
            << "selector " << c.selector;
    }
}

// The strip expected for a glyph: `drawn[j]` is the glyph byte of drawn row j, from the cell
// row `offset` on; colours come from the ColourMap row of each drawn row.
intro::GlyphStrip expected_strip(const intro::ColourMap& map, int offset,
                                 const std::vector<std::uint8_t>& drawn) {
    // The strip starts all zero, so every pixel the glyph does not set is expected to be 0, and a
    // comparison also catches stray or leftover pixels. The offset plus the number of drawn rows
    // must not exceed 32, or the indices leave the map.
    intro::GlyphStrip strip{};
    for (std::size_t j = 0; j < drawn.size(); ++j) {
        const int k = offset + int(j);
        for (int c = 0; c < 8; ++c) {
            // Bit 7 is the leftmost column. Cell row k lands in strip row k + 1 but takes its
            // colour from map row k, so the strip keeps an empty row above the cell: at offset 9
            // the first glyph row goes to strip row 10 with the colours of map row 9.
            if (drawn[j] & (0x80 >> c))
                strip[std::size_t(k + 1)][std::size_t(c)] = map[std::size_t(8 * k + c)];
        }
    }
    return strip;
}

// A ColourMap whose every entry differs from its neighbours and is never 0.
void distinct_colour_map(Stage& s) {
    // Entry 254 becomes 255 and entry 255 wraps to 1, skipping 0. A zero in the strip therefore
    // means that no pixel was drawn, and a colour taken from a neighbouring row or column shows up
    // as a mismatch.
    for (int i = 0; i < 256; ++i)
        s.data->scroller.colour_map[std::size_t(i)] = std::uint8_t(1 + i % 255);
}

// Different seeds give different glyphs, and since 29 is odd the rows within one glyph differ too,
// so a skipped or repeated row is visible. Seed 1 starts with 0x81 ^ 37 = 0xA4.
std::vector<std::uint8_t> glyph_rows(int height, int seed) {
    std::vector<std::uint8_t> rows;
    for (int i = 0; i < height; ++i) rows.push_back(std::uint8_t(0x81 ^ (seed * 37 + i * 29)));
    return rows;
}

TEST(DrawGlyph, Font3AtSingleHeightFillsStripRows10To23) {
    Stage s;
    distinct_colour_map(s);
    const auto a = glyph_rows(14, 1);
    s.set_bank_glyph(0, 14, 'A', a);
    scroller::layout_font(s.in);
    scroller::draw_glyph(s.in, 'A');
    EXPECT_EQ(s.work->strip, expected_strip(s.data->scroller.colour_map, 9, a));
    // Rows 9 and 24 are the direct neighbours of the glyph, and rows 0 and 33 are the strip's
    // outer edges.
    for (int r : {0, 9, 24, 33}) {
        for (int c = 0; c < 8; ++c) EXPECT_EQ(s.work->strip[std::size_t(r)][std::size_t(c)], 0);
    }
}

TEST(DrawGlyph, SixteenRowsAtDoubleHeightDrawEveryByteTwice) {
    Stage s;
    distinct_colour_map(s);
    s.data->scroller.font_number = 4;
    s.data->font_table.font_selectors[4] = 0;  // bank slot 1
    s.data->scroller.double_height = 1;
    const auto g = glyph_rows(16, 2);
    s.set_bank_glyph(1, 16, 200, g);
    scroller::layout_font(s.in);
    // The expected strip below is built with offset 0, so a different layout stops the test here
    // instead of producing a confusing strip mismatch.
    ASSERT_EQ(s.data->scroller.glyph_offset, 0);
    scroller::draw_glyph(s.in, 200);
    std::vector<std::uint8_t> drawn;
    // Sixteen bytes become 32 drawn rows, each byte filling two neighbouring rows, which is
    // exactly the cell.
    for (std::uint8_t b : g) drawn.insert(drawn.end(), {b, b});
    EXPECT_EQ(s.work->strip, expected_strip(s.data->scroller.colour_map, 0, drawn));
}

TEST(DrawGlyph, FourteenRowsDoubledAtOffsetThreeShowTheNextGlyphsTopRow) {
    Stage s;
    distinct_colour_map(s);
    s.data->scroller.double_height = 1;
    const auto g = glyph_rows(14, 3);
    const auto next = glyph_rows(14, 4);
    s.set_bank_glyph(0, 14, 'M', g);
    s.set_bank_glyph(0, 14, 'N', next);
    scroller::layout_font(s.in);
    // This must come after layout_font, which would set the offset to 2 for this height. An odd
    // offset shifts the doubling: the first byte gets row 3 alone, the next thirteen get the pairs
    // 4-5 to 28-29, and row 30 is left for the byte after the glyph.
    s.data->scroller.glyph_offset = 3;
    scroller::draw_glyph(s.in, 'M');
    // Cell rows 3..30: the first byte once, bytes 2..14 twice each, then the next code's top row.
    std::vector<std::uint8_t> drawn = {g[0]};
    for (std::size_t i = 1; i < 14; ++i) drawn.insert(drawn.end(), {g[i], g[i]});
    // Glyphs lie one after another in the bank, so the byte following the last row of 'M' is the
    // top row of 'N'. The seeds make it 0x15, distinct from the 0x69 that ends 'M'.
    drawn.push_back(next[0]);
    ASSERT_EQ(drawn.size(), 28u);
    EXPECT_EQ(s.work->strip, expected_strip(s.data->scroller.colour_map, 3, drawn));
}

TEST(DrawGlyph, ABlankGlyphGivesAZeroStrip) {
    Stage s;
    distinct_colour_map(s);
    // Filling the strip first proves that draw_glyph writes the empty pixels as well; on a strip
    // that was already zero the test would pass without any drawing.
    for (auto& row : s.work->strip) row.fill(0xEE);
    scroller::layout_font(s.in);
    scroller::draw_glyph(s.in, ' ');
    for (const auto& row : s.work->strip) {
        for (std::uint8_t b : row) ASSERT_EQ(b, 0);
    }
}

TEST(DrawGlyph, AColourMapEntryOfZeroLeavesThePixelEmpty) {
    Stage s;
    s.set_bank_glyph(0, 14, 'A', std::vector<std::uint8_t>(14, 0xFF));
    // Every glyph bit is set, so only the map can empty a pixel. Entry 8 * 12 + 5 is cell row 12,
    // column 5, which appears at strip[13][5]; its left neighbour keeps its colour.
    s.data->scroller.colour_map[8 * 12 + 5] = 0;
    scroller::layout_font(s.in);
    scroller::draw_glyph(s.in, 'A');
    EXPECT_EQ(s.work->strip[13][5], 0);
    EXPECT_EQ(s.work->strip[13][4], 39);
}

TEST(DrawGlyph, RomFontsComeThroughTheFarPointer) {
    Stage s;
    s.data->scroller.font_number = 0;  // ROM 8x8
    scroller::layout_font(s.in);
    scroller::draw_glyph(s.in, 'A');
    const std::vector<std::uint8_t> a(vpc::rom_font_8x8.begin() + 'A' * 8,
                                      vpc::rom_font_8x8.begin() + 'A' * 8 + 8);
    EXPECT_EQ(s.work->strip, expected_strip(s.data->scroller.colour_map, 12, a));

    // The same Stage is reused, so layout_font must run again to pick up the new source and
    // offset. The whole-strip comparison would also reveal pixels left from the 'A' drawn before.
    s.data->scroller.font_number = 2;  // ROM 8x16
    scroller::layout_font(s.in);
    scroller::draw_glyph(s.in, 0xB2);
    const std::vector<std::uint8_t> b(vpc::rom_font_8x16.begin() + 0xB2 * 16,
                                      vpc::rom_font_8x16.begin() + 0xB2 * 16 + 16);
    EXPECT_EQ(s.work->strip, expected_strip(s.data->scroller.colour_map, 8, b));
}

// ---------------------------------------------------------------------------------------
// Gradient patterns and the colour commands

TEST(Patterns, IndicesStayWithinTheColourListAndMatchTheirLengths) {
    for (int p = 0; p < scroller::pattern_count; ++p) {
        const auto& g = scroller::gradient_patterns[std::size_t(p)];
        int highest = 0;
        std::array<bool, 39> used{};
        for (std::uint8_t v : g) {
            ASSERT_LT(v, 39);
            used[v] = true;
            highest = std::max<int>(highest, v);
        }
        int distinct = 0;
        for (bool u : used) distinct += u;
        // 0..3: the length counts the indices used; 4..8: it is the highest index used.
        const int length = scroller::pattern_lengths[std::size_t(p)];
        EXPECT_EQ(p < 4 ? distinct : highest, length) << "pattern " << p;
        // With no gaps in the indices, patterns 4 to 8 use one more index than their length says.
        // Pattern 8 reaches 18, so its length is 18 while it needs 19 colours; the GivenColours
        // tests below show the effect.
        EXPECT_EQ(distinct, highest + 1) << "pattern " << p << " uses every index up to its top";
    }
    const auto& centre = scroller::gradient_patterns[8];
    for (int i : {8 * 15 + 3, 8 * 15 + 4, 8 * 16 + 3, 8 * 16 + 4})
        EXPECT_EQ(centre[std::size_t(i)], 0);
    for (int i : {0, 7, 8 * 31, 8 * 31 + 7}) EXPECT_EQ(centre[std::size_t(i)], 18);
    EXPECT_EQ(scroller::gradient_patterns[0][0], 31);
    EXPECT_EQ(scroller::gradient_patterns[3][0], 7);
    EXPECT_EQ(scroller::gradient_patterns[6][7], 38);
}

// Each pattern as its own formula of cell row k and column c, against the row and column ramps
// that build it, and the ColourMap that a colour command builds from the ramps.
TEST(Patterns, EachIsItsFormulaAndTheColourMapFollowsIt) {
    // Distance from the middle of the cell, which lies between rows 15 and 16 and between columns
    // 3 and 4. The four middle entries give 0 and a corner gives 15 + 3 = 18.
    const auto centre = [](int k, int c) {
        return (k <= 15 ? 15 - k : k - 16) + (c <= 3 ? 3 - c : c - 4);
    };
    const std::array<int (*)(int, int), scroller::pattern_count> formulas = {
        [](int k, int) { return 31 - k; },
        [](int k, int) { return k; },
        [](int, int c) { return c; },
        [](int, int c) { return 7 - c; },
        [](int k, int c) { return k + c; },
        [](int k, int c) { return k + 7 - c; },
        [](int k, int c) { return 31 - k + c; },
        [](int k, int c) { return 38 - k - c; },
        centre,
    };
    for (int p = 0; p < scroller::pattern_count; ++p) {
        Stage s;
        // A falling list makes each colour reveal the index it came from: index v must appear as
        // 200 - v, so 38 appears as 162. It has to be filled before build_colour_map, which reads
        // it.
        for (int i = 0; i < 39; ++i) s.work->colour_list()[i] = std::uint8_t(200 - i);
        scroller::build_colour_map(s.in, std::uint8_t(p));
        for (int k = 0; k < scroller::cell_rows; ++k) {
            for (int c = 0; c < 8; ++c) {
                const std::size_t i = std::size_t(8 * k + c);
                const int v = formulas[std::size_t(p)](k, c);
                ASSERT_EQ(scroller::gradient_patterns[std::size_t(p)][i], v)
                    << "pattern " << p << " row " << k << " column " << c;
                ASSERT_EQ(s.data->scroller.colour_map[i], 200 - v)
                    << "pattern " << p << " row " << k << " column " << c;
            }
        }
    }
}

// Runs a run of commands at the start of the text.
void run_text(Stage& s, const std::string& text) {
    s.set_text(text);
    // The first character is fetched before run_commands starts, because it is passed in as the
    // argument.
    scroller::run_commands(s.in, scroller::next_text_char(s.in));
}

// Spells out a command with consecutive colours: pattern 4, length 3 and base 100 would give "[Tg
// 4,100,101,102]x".
std::string given_colours(int pattern, int length, int base) {
    std::string t = "[Tg " + std::to_string(pattern);
    for (int i = 0; i < length; ++i) t += "," + std::to_string(base + i);
    return t + "]x";
}

struct CornerCase {
    int pattern;
    std::vector<int> corners;  // ColourMap entries that use the index left out
};

class GivenColours : public ::testing::TestWithParam<CornerCase> {};

// The command supplies exactly the pattern's length in colours, so for patterns 4 to 8 the highest
// index gets none. Pattern 4 receives 100 to 137 for indices 0 to 37, and index 38 still reads
// whatever the list held. The marker 222 lies outside the supplied colours, so the two kinds of
// entry cannot be confused.
TEST_P(GivenColours, TheCellsOfTheLeftOutIndexKeepTheOldListEntry) {
    const CornerCase c = GetParam();
    Stage s;
    const int length = scroller::pattern_lengths[std::size_t(c.pattern)];
    s.work->colour_list()[length] = 222;  // what a fade or an earlier command left there
    run_text(s, given_colours(c.pattern, length, 100));
    const auto& map = s.data->scroller.colour_map;
    for (int i = 0; i < 256; ++i) {
        const bool corner = std::find(c.corners.begin(), c.corners.end(), i) != c.corners.end();
        if (corner) {
            EXPECT_EQ(map[std::size_t(i)], 222) << "entry " << i;
        } else {
            EXPECT_GE(map[std::size_t(i)], 100) << "entry " << i;
            EXPECT_LT(map[std::size_t(i)], 100 + length) << "entry " << i;
        }
    }
    EXPECT_EQ(s.work->colour_list()[0], 100);
    EXPECT_EQ(s.work->colour_list()[length - 1], 100 + length - 1);
}

// The corners are where each formula peaks. For pattern 5, k + 7 - c reaches 38 only at row 31,
// column 0, which is entry 248; pattern 8 reaches 18 in all four corners.
INSTANTIATE_TEST_SUITE_P(Patterns, GivenColours,
                         ::testing::Values(CornerCase{4, {8 * 31 + 7}}, CornerCase{5, {8 * 31}},
                                           CornerCase{6, {7}}, CornerCase{7, {0}},
                                           CornerCase{8, {0, 7, 8 * 31, 8 * 31 + 7}}));

// Colours are bytes, so the ramp wraps within the cell: row 15 gets 255, row 16 gets 0 and row 31
// gets 15.
TEST(Increment, PatternOneGivesEachCellRowItsOwnColour) {
    Stage s;
    run_text(s, "[Ti 1,240]x");
    for (int k = 0; k < 32; ++k) {
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(s.data->scroller.colour_map[std::size_t(8 * k + c)], std::uint8_t(240 + k))
                << "row " << k << " column " << c;
        }
    }
}

TEST(Increment, PatternTwoFromTwoHundredFiftyWrapsPast255) {
    Stage s;
    run_text(s, "[Ti 2,250]x");
    const std::uint8_t* list = s.work->colour_list();
    // Nine entries are checked although the pattern uses only indices 0 to 7: the increment form
    // fills one entry beyond the length, here 250 + 8 = 258, stored as 2.
    const std::uint8_t expected[9] = {250, 251, 252, 253, 254, 255, 0, 1, 2};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i], expected[i]) << "entry " << i;
    for (int k = 0; k < 32; ++k) {
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(s.data->scroller.colour_map[std::size_t(8 * k + c)], expected[c]);
        }
    }
}

TEST(Increment, TheColourListIsThePaletteWorkArea) {
    Stage s;
    run_text(s, "[Ti 4,10]x");
    // Reading palette_work instead of colour_list() shows that both are the same memory, so a
    // colour command overwrites what the palette code keeps there. Entry 38 is filled too, hence
    // the last map entry is 10 + 38 = 48 and no corner keeps an old colour as it does with given
    // colours.
    for (int i = 0; i <= 38; ++i) EXPECT_EQ(s.work->palette_work[std::size_t(i)], 10 + i);
    EXPECT_EQ(s.work->palette_work[39], 0) << "nothing past entry 38";
    EXPECT_EQ(s.data->scroller.colour_map[8 * 31 + 7], 48);
}

}  // namespace
