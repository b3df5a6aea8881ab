/*
 * Checks the table between code page 437 and Unicode in both directions. The first two tests show
 * that the 256 codes map to 256 different characters and that each leads back to its own code.
 * That alone would also hold for a shuffled table, so the next two pin printable ASCII and some
 * known characters to their codes. The last makes sure that a character without a code gives an
 * empty result and not a substitute.
 */
#include <gtest/gtest.h>

#include <set>

#include "authoring/cp437.hpp"

namespace {

TEST(Cp437, EveryCodeRoundTrips) {
    for (int code = 0; code < 256; ++code) {
        const char32_t c = authoring::cp437_to_unicode(std::uint8_t(code));
        const auto back = authoring::unicode_to_cp437(c);
        // Stops here on a missing code, since the next line reads the value.
        ASSERT_TRUE(back.has_value()) << "code " << code;
        EXPECT_EQ(*back, code) << "code " << code;
    }
}

TEST(Cp437, CodesMapToDistinctCharacters) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code)
        seen.insert(authoring::cp437_to_unicode(std::uint8_t(code)));
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Cp437, PrintableAsciiIsItself) {
    // 0x7F is left out because its code shows the house, not the ASCII control character.
    for (int code = 0x20; code < 0x7F; ++code)
        EXPECT_EQ(authoring::cp437_to_unicode(std::uint8_t(code)), char32_t(code));
}

// Landmarks of the code page: the graphic symbols in the control range, the house, the first
// accented letter, the shades and blocks, the Greek letters and the final no-break space.
TEST(Cp437, LandmarksOfTheTable) {
    struct Case {
        int code;
        char32_t unicode;
    };
    const Case cases[] = {{0x00, 0x0000}, {0x01, 0x263A}, {0x03, 0x2665}, {0x0D, 0x266A},
                          {0x10, 0x25BA}, {0x1F, 0x25BC}, {0x7F, 0x2302}, {0x80, 0x00C7},
                          {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC5, 0x253C}, {0xDB, 0x2588},
                          {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xF0, 0x2261}, {0xFE, 0x25A0},
                          {0xFF, 0x00A0}};
    for (const auto& c : cases)
        EXPECT_EQ(authoring::cp437_to_unicode(std::uint8_t(c.code)), c.unicode) << c.code;
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
    // U+0007 is among them although code 7 exists: that code stands for a graphic symbol, so the
    // control character has none.
    for (char32_t c : {char32_t(0x20AC), char32_t(0x0100), char32_t(0x00C0), char32_t(0x0007),
                       char32_t(0x1F600)})
        EXPECT_FALSE(authoring::unicode_to_cp437(c).has_value()) << std::hex << unsigned(c);
}

}  // namespace
