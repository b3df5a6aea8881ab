// What the monitor shows for a refresh: text cells through the font, the attribute map and the
// DAC, the ninth dot column, the cursor; graphics pixels through the DAC.
#include "machine/virtual/screen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// A text refresh of blank cells (code 0, attribute 07h) with a font whose glyphs are empty
// but for the ones a test sets, and a DAC where entry i is (i, 63 - i, i / 2) for i < 64.
class TextScreen : public ::testing::Test {
  protected:
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(80 * 25 * 2);
    std::vector<std::uint8_t> font = std::vector<std::uint8_t>(256 * 32);
    std::array<std::uint8_t, 768> dac{};
    std::array<std::uint8_t, 16> attribute_map{};
    std::vector<std::uint8_t> rgb =
        std::vector<std::uint8_t>(vpc::text_pixels_wide * vpc::text_pixels_high * 3);

    void SetUp() override {
        for (int i = 0; i < 80 * 25; ++i) cells[std::size_t(i * 2 + 1)] = 0x07;
        for (int i = 0; i < 64; ++i) {
            dac[std::size_t(i * 3)] = std::uint8_t(i);
            dac[std::size_t(i * 3 + 1)] = std::uint8_t(63 - i);
            dac[std::size_t(i * 3 + 2)] = std::uint8_t(i / 2);
        }
        // The map of a real adapter is not the identity; a shuffled one shows that it is used.
        for (int i = 0; i < 16; ++i) attribute_map[std::size_t(i)] = std::uint8_t((i * 7 + 3) % 64);
    }

    vpc::Frame frame(std::int64_t index = 0, std::uint16_t cursor = 0xFFFF) const {
        vpc::Frame f;
        f.kind = vpc::Frame::Kind::text;
        f.index = index;
        f.dac = dac.data();
        f.cells = cells.data();
        f.font = font.data();
        f.attribute_map = attribute_map.data();
        f.cursor = cursor;
        return f;
    }

    void put(int col, int row, std::uint8_t code, std::uint8_t attribute) {
        cells[std::size_t((row * 80 + col) * 2)] = code;
        cells[std::size_t((row * 80 + col) * 2 + 1)] = attribute;
    }

    Rgb at(int x, int y) const {
        const std::uint8_t* p =
            rgb.data() + (std::size_t(y) * vpc::text_pixels_wide + std::size_t(x)) * 3;
        return {p[0], p[1], p[2]};
    }

    Rgb colour(int attribute_nibble) const {
        const std::uint8_t* c = dac.data() + attribute_map[std::size_t(attribute_nibble)] * 3;
        return {vpc::dac_to_8bit(c[0]), vpc::dac_to_8bit(c[1]), vpc::dac_to_8bit(c[2])};
    }
};

TEST(DacLevels, SixBitsSpreadOverTheWholeEightBitRange) {
    EXPECT_EQ(vpc::dac_to_8bit(0), 0);
    EXPECT_EQ(vpc::dac_to_8bit(63), 255);
    EXPECT_EQ(vpc::dac_to_8bit(32), 130);         // round(32 * 255 / 63) = round(129.52)
    EXPECT_EQ(vpc::dac_to_8bit(0x40 | 63), 255);  // the two high bits are not part of it
}

TEST_F(TextScreen, GlyphDotsTakeTheForegroundAndTheRestTheBackground) {
    // Code 41h: row 0 is 10000001b, row 5 is 01010101b, the others empty.
    font[0x41 * 32 + 0] = 0x81;
    font[0x41 * 32 + 5] = 0x55;
    put(3, 2, 0x41, 0x1E);    // foreground 14, background 1
    put(79, 24, 0x41, 0xF0);  // the last cell: foreground 0, background 15
    vpc::render_text_rgb(frame(), rgb.data());
    const Rgb fg = colour(14), bg = colour(1);
    ASSERT_NE(fg, bg);
    const int x0 = 3 * 9, y0 = 2 * 16;
    const char* row0 = "#......#.";
    const char* row5 = ".#.#.#.#.";
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(at(x0 + x, y0), row0[x] == '#' ? fg : bg) << "row 0, dot " << x;
        EXPECT_EQ(at(x0 + x, y0 + 5), row5[x] == '#' ? fg : bg) << "row 5, dot " << x;
        EXPECT_EQ(at(x0 + x, y0 + 1), bg) << "row 1, dot " << x;
    }
    EXPECT_EQ(at(79 * 9, 24 * 16), colour(0));
    EXPECT_EQ(at(79 * 9 + 8, 24 * 16), colour(15));
    EXPECT_EQ(at(79 * 9 + 1, 24 * 16 + 15), colour(15));
    // A blank cell beside them: background 0 of attribute 07h everywhere.
    EXPECT_EQ(at(4 * 9, y0), colour(0));
    EXPECT_EQ(at(0, 0), colour(0));
}

TEST_F(TextScreen, OnlyTheLineDrawingCodesRepeatTheirEighthDotInTheNinth) {
    struct Case {
        std::uint8_t code;
        std::uint8_t row;
        bool ninth_lit;
    };
    const Case cases[] = {
        {0xBF, 0xFF, false},  // just below the range
        {0xC0, 0xFF, true},  {0xC4, 0x01, true},
        {0xC5, 0xFE, false},                       // eighth dot off: nothing to repeat
        {0xDF, 0xFF, true},  {0xE0, 0xFF, false},  // just above the range
    };
    int col = 0;
    for (const Case& c : cases) {
        font[std::size_t(c.code * 32 + 7)] = c.row;
        put(col, 0, c.code, 0x4A);
        col += 2;
    }
    vpc::render_text_rgb(frame(), rgb.data());
    col = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(at(col * 9 + 7, 7), (c.row & 1) ? colour(10) : colour(4))
            << std::hex << int(c.code);
        EXPECT_EQ(at(col * 9 + 8, 7), c.ninth_lit ? colour(10) : colour(4))
            << std::hex << int(c.code);
        col += 2;
    }
}

TEST_F(TextScreen, TheCursorLightsScanLines13And14InTheFirstHalfOfEach32Refreshes) {
    const std::uint16_t cell = 12 * 80 + 40;
    put(40, 12, 0x00, 0x2C);  // an empty glyph: only the cursor can light a dot
    struct Case {
        std::int64_t index;
        std::uint16_t cursor;
        bool shown;
    };
    const Case cases[] = {{0, cell, true},   {15, cell, true}, {16, cell, false},
                          {31, cell, false}, {32, cell, true}, {0, 0xFFFF, false}};
    for (const Case& c : cases) {
        vpc::render_text_rgb(frame(c.index, c.cursor), rgb.data());
        for (int y = 0; y < 16; ++y) {
            const bool lit = c.shown && (y == 13 || y == 14);
            for (int x = 0; x < 9; ++x) {
                ASSERT_EQ(at(40 * 9 + x, 12 * 16 + y), lit ? colour(12) : colour(2))
                    << "refresh " << c.index << ", scan line " << y << ", dot " << x;
            }
        }
    }
}

TEST(GraphicsScreen, EachPixelIsItsDacEntry) {
    std::vector<std::uint8_t> pixels(64000);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 37 % 256);
    std::array<std::uint8_t, 768> dac{};
    for (int i = 0; i < 768; ++i) dac[std::size_t(i)] = std::uint8_t(i * 11 % 64);
    vpc::Frame f;
    f.kind = vpc::Frame::Kind::graphics;
    f.mode = vpc::VideoMode::graphics;
    f.dac = dac.data();
    f.pixels = pixels.data();
    std::vector<std::uint8_t> rgb(64000 * 3);
    vpc::render_graphics_rgb(f, rgb.data());
    for (std::size_t i : {std::size_t(0), std::size_t(319), std::size_t(320), std::size_t(31999),
                          std::size_t(63999)}) {
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(rgb[i * 3 + k], vpc::dac_to_8bit(dac[pixels[i] * 3u + k])) << "pixel " << i;
        }
    }
}

}  // namespace
