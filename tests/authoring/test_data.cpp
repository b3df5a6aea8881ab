// The committed data files: that they are what the converters make now, and that they hold
// the properties the intro relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>

#include "authoring/cp437.hpp"
#include "authoring/png.hpp"
#include "authoring/psf.hpp"
#include "font_sets.hpp"
#include "picture.hpp"

namespace {

const std::string kData = std::string(MARQUEE_SOURCE_DIR) + "/data";

// A file that cannot be opened gives an empty vector and no error; the size and content
// comparisons in the tests turn that into a failure.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when each source font of the set is on this machine. The tests that convert or compare with
// the sources need them and are skipped otherwise.
bool have_sources(const tools::FontSet& set) {
    return std::all_of(set.sources.begin(), set.sources.end(), [](const std::string& name) {
        return std::filesystem::exists(std::string(tools::kConsoleFontsDir) + "/" + name);
    });
}

TEST(DataFonts, CommittedFilesMatchTheConversion) {
    for (const auto& set : tools::font_sets()) {
        // The skip leaves the whole test, not just this round of the loop.
        if (!have_sources(set)) GTEST_SKIP() << "the console fonts are not installed";
        auto converted = tools::convert(set, tools::kConsoleFontsDir);
        ASSERT_TRUE(converted.ok()) << converted.error().text();
        // The comparison is byte for byte, so a glyph edited by hand in the data file fails here
        // as much as a changed converter does.
        EXPECT_EQ(read_file(kData + "/" + set.output), converted->bytes)
            << set.output << " is stale; run scripts/regenerate-data";
    }
}

// Codes 0, 32 and 255 are blank, every other code shows something, and the file is exactly
// the codes times the rows.
TEST(DataFonts, EveryCodeHasAGlyphExceptTheBlanks) {
    for (const auto& set : tools::font_sets()) {
        const auto bytes = read_file(kData + "/" + set.output);
        // Has to stop the test on a wrong size, because the iterators below step through codes
        // times height bytes without looking for the end.
        ASSERT_EQ(bytes.size(), std::size_t(set.codes) * set.height) << set.output;
        for (int code = 0; code < set.codes; ++code) {
            // A glyph is one byte per row and the glyphs lie end to end in code order: at a height
            // of 16, code 65 would start at byte 1040.
            const auto first = bytes.begin() + std::ptrdiff_t(code) * set.height;
            const bool ink =
                std::any_of(first, first + set.height, [](std::uint8_t r) { return r != 0; });
            EXPECT_EQ(ink, code != 0 && code != 32 && code != 255)
                << set.output << " code " << code;
        }
    }
}

// Every code except the blanks draws a glyph of its own: no two codes alike (double box lines
// are not single ones, the pointers are not arrows).
TEST(DataFonts, NoTwoCodesDrawTheSameGlyph) {
    for (const auto& set : tools::font_sets()) {
        const auto bytes = read_file(kData + "/" + set.output);
        // The blank codes are all alike, so same_glyphs has to leave them out for this list to be
        // empty. Each pair gets its own failure, which shows all the clashes in one run.
        for (const auto& [a, b] : tools::same_glyphs(bytes, set.height))
            ADD_FAILURE() << set.output << ": codes " << a << " and " << b << " look the same";
    }
}

// Each glyph is one that a source font lists for the code's Unicode character (or a shape
// Unicode encodes twice), so no code shows another character's glyph.
TEST(DataFonts, EveryGlyphIsTheCharacterOfItsCode) {
    for (const auto& set : tools::font_sets()) {
        if (!have_sources(set)) GTEST_SKIP() << "the console fonts are not installed";
        std::vector<authoring::PsfFont> fonts;
        for (const auto& name : set.sources) {
            auto font = authoring::read_psf(std::string(tools::kConsoleFontsDir) + "/" + name);
            ASSERT_TRUE(font.ok()) << font.error().text();
            fonts.push_back(std::move(*font));
        }
        const auto bytes = read_file(kData + "/" + set.output);
        ASSERT_EQ(bytes.size(), std::size_t(set.codes) * set.height);
        for (int code = 1; code < set.codes; ++code) {
            if (code == 32 || code == 255) continue;
            const char32_t c = authoring::cp437_to_unicode(std::uint8_t(code));
            // The code's own character comes first, then those that share its shape. A source may
            // list the glyph under any of these names.
            std::vector<char32_t> names = {c};
            for (char32_t alt : tools::alternatives(c)) names.push_back(alt);
            const auto ours =
                std::span(bytes).subspan(std::size_t(code) * set.height, std::size_t(set.height));
            // Two flags keep two faults apart: no source knows the character, or a source does but
            // our glyph is drawn differently. One match in any of the fonts is enough. A source
            // glyph with another number of rows compares as unequal.
            bool listed = false;
            bool matches = false;
            for (const auto& font : fonts)
                for (char32_t n : names)
                    if (auto g = font.find(n)) {
                        listed = true;
                        matches = matches || std::ranges::equal(font.glyph(*g), ours);
                    }
            EXPECT_TRUE(listed) << set.output << " code " << code << ": no source has it";
            EXPECT_TRUE(matches) << set.output << " code " << code
                                 << " is not a glyph the sources list for U+" << std::hex
                                 << unsigned(c);
        }
    }
}

// A font that draws double box lines with the single-line glyphs: the converter takes them
// from the next source that draws them apart, and the pointers are not taken from arrows.
TEST(DataFonts, ConverterSkipsGlyphsASourceSharesBetweenCharacters) {
    for (const auto& set : tools::font_sets()) {
        if (!have_sources(set)) GTEST_SKIP() << "the console fonts are not installed";
        auto converted = tools::convert(set, tools::kConsoleFontsDir);
        ASSERT_TRUE(converted.ok()) << converted.error().text();
        // The text after << is built only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(converted->notes.empty()) << set.output << ": " << converted->notes.front();
        EXPECT_TRUE(tools::same_glyphs(converted->bytes, set.height).empty()) << set.output;
        // The first source alone (one glyph for both box line styles) is not enough.
        tools::FontSet first = set;
        // Works on a copy, so the sources of the set itself stay complete.
        first.sources.resize(1);
        auto partial = tools::convert(first, tools::kConsoleFontsDir);
        // Conversion with too few sources still succeeds; what it could not settle is told in the
        // notes, which the next line wants filled.
        ASSERT_TRUE(partial.ok());
        EXPECT_FALSE(partial->notes.empty()) << set.output;
    }
}

// Needs no installed fonts and so has no skip. The error must carry the path of the font it looked
// for, not just a message.
TEST(DataFonts, ConvertingFromAMissingDirectoryIsAnError) {
    auto converted = tools::convert(tools::font_sets().front(), "/nonexistent/fonts");
    ASSERT_FALSE(converted.ok());
    EXPECT_NE(converted.error().file.find("/nonexistent/fonts/"), std::string::npos);
}

// Reads the committed picture afresh for each test. A failed ASSERT in SetUp keeps the test body
// from running, so the tests can rely on a decoded, indexed image.
class DataPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto read = authoring::read_png(kData + "/picture.png");
        ASSERT_TRUE(read.ok()) << read.error().text();
        image = std::move(*read);
        ASSERT_TRUE(image.indexed);
    }
    authoring::Image image;
};

TEST_F(DataPicture, HasTheShapeAndColoursTheIntroNeeds) {
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    std::set<int> used(image.pixels.begin(), image.pixels.end());
    // Together with the next line this proves there are no gaps: 140 different entries of which
    // the highest is 139 can only be 0 to 139.
    EXPECT_EQ(used.size(), std::size_t(tools::kColours));
    EXPECT_EQ(*used.rbegin(), tools::kColours - 1) << "colours used are not entries 0..139";
    EXPECT_FALSE(used.count(255));
    // The palette is indexed by the used entries below, so a short one has to end the test here.
    ASSERT_GE(image.palette.size(), std::size_t(tools::kColours));
    EXPECT_EQ(image.palette[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
    std::set<std::array<std::uint8_t, 3>> distinct;
    for (int i : used) distinct.insert(image.palette[std::size_t(i)]);
    EXPECT_EQ(distinct.size(), used.size()) << "two used entries hold the same colour";
}

// Every 8-bit component is a widened 6-bit DAC value, so importing it back is exact.
TEST_F(DataPicture, PaletteIsExactIn6Bits) {
    for (std::size_t i = 0; i < image.palette.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const int v = image.palette[i][std::size_t(k)];
            // 255 narrows to 63 and widens to 255 again. A byte that lies between two widened
            // steps would come back changed.
            EXPECT_EQ(tools::to_8bit(tools::to_6bit(v)), v) << "entry " << i;
        }
}

TEST_F(DataPicture, TextReadsOnADarkWindow) {
    const auto text = image.palette[tools::kTextColour];
    const int brightest = std::max({text[0], text[1], text[2]});
    EXPECT_GE(brightest, 200) << "the text colour is not bright";
    // The band and window limits are inclusive on all sides, hence <= in both loops.
    for (int y = tools::kBandTop; y <= tools::kBandBottom; ++y)
        for (int x = tools::kWindowLeft; x <= tools::kWindowRight; ++x) {
            const int c = image.pixels[std::size_t(y) * 320 + x];
            const auto e = image.palette[std::size_t(c)];
            // These two stop at the first bad pixel, since a wrong picture would otherwise report
            // thousands. With the window at 64 or less and the text's strongest component at 200
            // or more, at least 136 steps lie between them.
            ASSERT_NE(c, tools::kTextColour) << x << "," << y;
            ASSERT_LE(std::max({e[0], e[1], e[2]}), 64)
                << "window pixel " << x << "," << y << " is not dark";
        }
}

TEST_F(DataPicture, IsWhatTheGeneratorDrawsNow) {
    const tools::Picture drawn = tools::draw_picture();
    // check_picture gives a list of complaints, so empty means the drawing keeps its own rules.
    // This is asked before the drawing serves as the measure for the file.
    EXPECT_TRUE(tools::check_picture(drawn).empty());
    EXPECT_EQ(image.pixels, drawn.pixels)
        << "data/picture.png is stale; run scripts/regenerate-data";
    // The loop indexes both palettes by the drawn one's size, so they must be equally long.
    ASSERT_EQ(image.palette.size(), drawn.palette.size());
    for (std::size_t i = 0; i < drawn.palette.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tools::to_6bit(image.palette[i][std::size_t(k)]),
                      drawn.palette[i][std::size_t(k)])
                << i;
}

TEST(Dac, SixBitValuesSurviveWideningAndNarrowing) {
    // The picture's palette test goes from 8 bits to 6 and back; this goes the other way, over all
    // 64 values. The ends are pinned too: full brightness must become 255, where a plain shift by
    // two would give 252.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(tools::to_6bit(tools::to_8bit(v)), v);
    EXPECT_EQ(tools::to_8bit(63), 255);
    EXPECT_EQ(tools::to_8bit(0), 0);
}

TEST(DataScrollText, IsPlainPrintableTextWithoutCommands) {
    const auto bytes = read_file(kData + "/scroll_text.txt");
    // Pins the length of the text, so any edit that adds or drops a byte must change this number
    // too.
    EXPECT_EQ(bytes.size(), 331u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The lower bound also rules out line breaks, even one at the end of the file. The bracket
        // is checked apart because it is printable but opens a command such as [Tm ...].
        EXPECT_GE(bytes[i], 0x20) << "byte " << i;
        EXPECT_LE(bytes[i], 0x7E) << "byte " << i;
        EXPECT_NE(bytes[i], '[') << "byte " << i;
    }
}

}  // namespace
