// The importers: what goes in comes out where it should, exactly where the format allows it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "authoring/cp437.hpp"
#include "authoring/font_import.hpp"
#include "authoring/picture_import.hpp"
#include "authoring/png.hpp"
#include "authoring/song_import.hpp"
#include "authoring/text_import.hpp"
#include "project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using testing_project::write;

class Importers : public testing_project::ProjectDir {};

TEST_F(Importers, AnIndexedPictureComesBackPixelAndPaletteExact) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> pixels(320 * 200);
    for (auto& p : pixels) p = std::uint8_t(rng() % 256);
    std::vector<std::array<std::uint8_t, 3>> palette(256);
    std::vector<std::uint8_t> dac(768);
    for (int i = 0; i < 768; ++i) dac[std::size_t(i)] = std::uint8_t(rng() % 64);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            palette[std::size_t(i)][std::size_t(k)] =
                std::uint8_t(std::lround(dac[std::size_t(i * 3 + k)] * 255.0 / 63.0));
    const auto path = (dir / "exact.png").string();
    ASSERT_TRUE(authoring::write_png_indexed(path, 320, 200, pixels, palette).ok());

    auto got = authoring::import_picture(path, {});
    ASSERT_TRUE(got.ok()) << got.error().text();
    EXPECT_TRUE(got->report.exact);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), got->picture.pixels.begin()));
    EXPECT_TRUE(std::equal(dac.begin(), dac.end(), got->picture.palette.begin()));
}

// A smooth, noisy true-colour picture of another size: thousands of colours.
std::vector<std::uint8_t> photograph(int w, int h) {
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0, 6);
    std::vector<std::uint8_t> rgb(std::size_t(w * h * 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v[3] = {128 + 120 * std::sin(x * 0.02f), 128 + 120 * std::cos(y * 0.03f),
                                128 + 100 * std::sin((x + y) * 0.015f)};
            for (int k = 0; k < 3; ++k)
                rgb[std::size_t((y * w + x) * 3 + k)] =
                    std::uint8_t(std::clamp(v[k] + noise(rng), 0.0f, 255.0f));
        }
    return rgb;
}

TEST_F(Importers, ATrueColourPictureIsReducedWithoutTheReservedEntries) {
    const auto path = (dir / "photo.png").string();
    const auto source = photograph(320, 200);
    ASSERT_TRUE(authoring::write_png_rgb(path, 320, 200, source).ok());
    authoring::PictureOptions options;
    options.dither = authoring::Dither::none;
    for (int e = 200; e <= 231; ++e) options.reserved[std::size_t(e)] = true;
    options.reserved[255] = true;
    auto got = authoring::import_picture(path, options);
    ASSERT_TRUE(got.ok()) << got.error().text();
    const auto& r = got->report;
    EXPECT_FALSE(r.exact);
    EXPECT_FALSE(r.scaled);  // already 320x200: taken pixel for pixel
    EXPECT_GT(r.colours_before, 2000);
    std::set<int> used(got->picture.pixels.begin(), got->picture.pixels.end());
    EXPECT_LE(used.size(), 256u - 34u);
    EXPECT_EQ(int(used.size()), r.colours_after);
    for (int e : used)
        EXPECT_FALSE(e == 0 || e == 255 || (e >= 200 && e <= 231))
            << "reserved entry " << e << " used";
    for (auto c : got->picture.palette) EXPECT_LE(c, 63);
    // Without dithering each pixel takes a near colour: closer on average than a fixed palette
    // of as many colours (six levels a component, 216 colours) gets.
    double total = 0, uniform = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int k = 0; k < 3; ++k) {
            const int v = authoring::to_dac(source[i * 3 + std::size_t(k)]);
            total += std::abs(v - int(got->picture.palette[std::size_t(got->picture.pixels[i]) * 3 +
                                                           std::size_t(k)]));
            uniform += std::abs(v - int(std::lround(std::round(v * 5 / 63.0) * 63 / 5.0)));
        }
    EXPECT_LT(total, uniform * 0.75);
}

// The dither's properties, on a palette given: a flat colour between two entries mixes those
// two only, at about its own level; a picture already in the palette stays as it is; a ramp's
// local averages follow the ramp more closely than without dither.
using Rgb6 = std::array<std::uint8_t, 3>;

std::vector<float> screen_of(const std::function<Rgb6(int, int)>& colour) {
    std::vector<float> screen;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            for (auto c : colour(x, y)) screen.push_back(float(c));
    return screen;
}

const std::vector<std::uint8_t> all_inside(320 * 200, 1);

TEST(Dither, AFlatColourBetweenTwoEntriesMixesThoseTwoOnly) {
    const std::vector<Rgb6> palette{{0, 0, 0},    {20, 20, 20}, {44, 44, 44},
                                    {63, 63, 63}, {63, 0, 0},   {0, 0, 63}};
    struct Case {
        Rgb6 flat;
        std::set<int> entries;
    };
    for (const Case& c : {Case{{32, 32, 32}, {1, 2}}, Case{{26, 26, 26}, {1, 2}},
                          Case{{10, 10, 10}, {0, 1}}, Case{{54, 54, 54}, {2, 3}}}) {
        const auto pixels = authoring::remap_picture(screen_of([&](int, int) { return c.flat; }),
                                                     all_inside, palette, true);
        EXPECT_EQ(std::set<int>(pixels.begin(), pixels.end()), c.entries)
            << int(c.flat[0]) << "," << int(c.flat[1]) << "," << int(c.flat[2]);
        // The mix is the flat colour to within a DAC step in each component.
        for (int k = 0; k < 3; ++k) {
            double mean = 0;
            for (auto e : pixels) mean += palette[e][std::size_t(k)];
            EXPECT_NEAR(mean / double(pixels.size()), c.flat[std::size_t(k)], 1.0)
                << "component " << k << " of " << int(c.flat[0]) << "," << int(c.flat[1]) << ","
                << int(c.flat[2]);
        }
    }
}

TEST(Dither, APictureAlreadyInThePaletteIsLeftAsItIs) {
    const std::vector<Rgb6> palette{{0, 0, 0},  {63, 63, 63}, {63, 0, 0},  {0, 63, 0},
                                    {0, 0, 63}, {63, 63, 0},  {32, 16, 8}, {8, 24, 40}};
    auto stripe = [](int x, int y) { return std::size_t((x / 7 + y / 5 + x * y % 3) % 8); };
    const auto pixels = authoring::remap_picture(
        screen_of([&](int x, int y) { return palette[stripe(x, y)]; }), all_inside, palette, true);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixels[std::size_t(y * 320 + x)], stripe(x, y)) << "at " << x << "," << y;
}

TEST(Dither, ARampsLocalAveragesFollowTheRampCloserThanWithoutDither) {
    std::vector<Rgb6> greys;
    for (int v = 0; v <= 63; v += 9)
        greys.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    const auto screen = screen_of([](int x, int) {
        const auto v = std::uint8_t(x * 63 / 319);
        return Rgb6{v, v, v};
    });
    auto block_error = [&](bool dither) {
        const auto pixels = authoring::remap_picture(screen, all_inside, greys, dither);
        double total = 0;
        for (int by = 0; by < 200; by += 8)
            for (int bx = 0; bx < 320; bx += 8) {
                double shown = 0, source = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const std::size_t i = std::size_t(y * 320 + x);
                        shown += greys[pixels[i]][0];
                        source += screen[i * 3];
                    }
                total += std::abs(shown - source) / 64;
            }
        return total / (40 * 25);
    };
    const double dithered = block_error(true), plain = block_error(false);
    EXPECT_LT(dithered, plain * 0.5) << dithered << " against " << plain;
}

TEST_F(Importers, APictureOfAnotherShapeIsCroppedToTheScreensFourByThree) {
    const auto path = (dir / "wide.png").string();
    ASSERT_TRUE(authoring::write_png_rgb(path, 480, 300, photograph(480, 300)).ok());
    auto got = authoring::import_picture(path, {});
    ASSERT_TRUE(got.ok()) << got.error().text();
    const auto& r = got->report;
    EXPECT_TRUE(r.scaled);
    // 480x300 is wider than 4:3: its middle 400x300 fills the screen.
    EXPECT_EQ(r.crop_width, 400);
    EXPECT_EQ(r.crop_height, 300);
    EXPECT_EQ(r.crop_x, 40);
    EXPECT_EQ(r.crop_y, 0);
    std::set<int> used(got->picture.pixels.begin(), got->picture.pixels.end());
    EXPECT_FALSE(used.count(0));
}

// The same font as PSF2 (with a Unicode table) and as BDF (with its own glyph boxes).
struct TestGlyph {
    char32_t unicode;
    std::vector<std::uint8_t> rows;  // 8 rows
};

std::vector<TestGlyph> test_glyphs() {
    return {
        {U'A', {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00}},
        {U'é', {0x08, 0x10, 0x3C, 0x42, 0x7E, 0x40, 0x3C, 0x00}},
        {U'☺', {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}},
        {U'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
    };
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800)
        s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    else
        s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)),
            s += char(0x80 | (c & 0x3F));
    return s;
}

std::string psf2_font(const std::vector<TestGlyph>& glyphs) {
    std::string s = "\x72\xb5\x4a\x86";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
    };
    le32(0), le32(32), le32(1), le32(std::uint32_t(glyphs.size())), le32(8), le32(8), le32(8);
    for (const auto& g : glyphs) s.append(g.rows.begin(), g.rows.end());
    for (const auto& g : glyphs) s += utf8(g.unicode) + "\xff";
    return s;
}

// Each glyph gets the tightest box around its ink, as font editors write them.
std::string bdf_font(const std::vector<TestGlyph>& glyphs) {
    std::string s =
        "STARTFONT 2.1\nFONT test\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -2\n"
        "STARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n";
    s += "CHARS " + std::to_string(glyphs.size()) + "\n";
    for (const auto& g : glyphs) {
        int top = 8, bottom = -1, left = 8, right = -1;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (g.rows[std::size_t(r)] & (0x80 >> c))
                    top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c),
                    right = std::max(right, c);
        const int w = right - left + 1, h = bottom - top + 1;
        // Cell row r lies at y = 5 - r above the baseline (the box runs from y = -2 to 5).
        s += "STARTCHAR g\nENCODING " + std::to_string(std::uint32_t(g.unicode)) +
             "\nSWIDTH 500 0\nDWIDTH 8 0\n";
        s += "BBX " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(left) +
             " " + std::to_string(5 - bottom) + "\nBITMAP\n";
        for (int r = top; r <= bottom; ++r) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X",
                          unsigned(std::uint8_t(g.rows[std::size_t(r)] << left)));
            s += std::string(hex) + "\n";
        }
        s += "ENDCHAR\n";
    }
    return s + "ENDFONT\n";
}

TEST_F(Importers, APsfAndABdfOfTheSameFontGiveTheSameBankBytes) {
    const auto glyphs = test_glyphs();
    write(dir / "f.psf", psf2_font(glyphs));
    write(dir / "f.bdf", bdf_font(glyphs));
    auto psf = authoring::import_font((dir / "f.psf").string());
    auto bdf = authoring::import_font((dir / "f.bdf").string());
    ASSERT_TRUE(psf.ok()) << psf.error().text();
    ASSERT_TRUE(bdf.ok()) << bdf.error().text();
    EXPECT_EQ(psf->height, 8);
    EXPECT_EQ(bdf->height, 8);
    EXPECT_EQ(psf->bytes, bdf->bytes);
    // In code page 437 order: A at 65, é at 130, ☺ at 1, _ at 95.
    for (const auto& g : glyphs) {
        const int code = *authoring::unicode_to_cp437(g.unicode);
        EXPECT_TRUE(std::equal(g.rows.begin(), g.rows.end(), psf->bytes.begin() + code * 8))
            << code;
    }
}

// A proportional BDF font (its box 12 pixels wide) whose glyphs are each at most 8 wide goes
// into the cells left-aligned, each glyph at its own left bearing; one glyph wider than 8 is
// refused with the codes of the glyphs that do not fit.
TEST_F(Importers, AProportionalBdfFontIsPlacedLeftAlignedWhenItsGlyphsFit) {
    auto font = [](const std::string& w_glyph) {
        return "STARTFONT 2.1\nFONT p\nFONTBOUNDINGBOX 12 8 -1 -2\nSTARTPROPERTIES 1\n"
               "SPACING \"P\"\nENDPROPERTIES\nCHARS 2\n"
               "STARTCHAR i\nENCODING 105\nDWIDTH 3 0\nBBX 1 5 1 0\nBITMAP\n80\n00\n80\n80\n80\n"
               "ENDCHAR\n"
               "STARTCHAR W\nENCODING 87\n" +
               w_glyph + "ENDCHAR\nENDFONT\n";
    };
    write(dir / "p.bdf", font("DWIDTH 8 0\nBBX 7 2 0 0\nBITMAP\nFE\n82\n"));
    auto f = authoring::import_font((dir / "p.bdf").string());
    ASSERT_TRUE(f.ok()) << f.error().text();
    EXPECT_TRUE(f->left_aligned);
    EXPECT_NE(f->summary().find("proportional font: its glyphs placed left-aligned"),
              std::string::npos);
    // Rows 0..7 run from y = 5 down to y = -2; the baseline y = 0 is row 5.
    const std::vector<std::uint8_t> i_rows = {0, 0x40, 0, 0x40, 0x40, 0x40, 0, 0};
    const std::vector<std::uint8_t> w_rows = {0, 0, 0, 0, 0xFE, 0x82, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(f->bytes.begin() + 105 * 8, f->bytes.begin() + 106 * 8),
              i_rows);
    EXPECT_EQ(std::vector<std::uint8_t>(f->bytes.begin() + 87 * 8, f->bytes.begin() + 88 * 8),
              w_rows);

    write(dir / "p.bdf", font("DWIDTH 12 0\nBBX 11 1 0 0\nBITMAP\nFFE0\n"));
    auto wide = authoring::import_font((dir / "p.bdf").string());
    ASSERT_FALSE(wide.ok());
    EXPECT_NE(wide.error().text().find("1 of its glyphs are wider than the 8-pixel cell of a bank "
                                       "font (up to 11 pixels: codes 87)"),
              std::string::npos)
        << wide.error().text();
    EXPECT_NE(wide.error().text().find("placed left-aligned"), std::string::npos);
}

TEST_F(Importers, AGlyphSheetTakesItsCellsInCodeOrder) {
    // 16 x 16 cells of 8 x 6, dark ink on light: code c has row 0 = c and row 3 = 18h, so that
    // each cell tells its place and the light background stays the most common colour.
    auto row = [](int code, int r) { return std::uint8_t(r == 0 ? code : r == 3 ? 0x18 : 0); };
    std::vector<std::uint8_t> pixels(128 * 96, 1);
    for (int code = 0; code < 256; ++code)
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c)
                if (row(code, r) & (0x80 >> c))
                    pixels[std::size_t(((code / 16) * 6 + r) * 128 + (code % 16) * 8 + c)] = 0;
    ASSERT_TRUE(authoring::write_png_indexed((dir / "sheet.png").string(), 128, 96, pixels,
                                             {{0, 0, 0}, {255, 255, 255}})
                    .ok());
    auto f = authoring::import_font((dir / "sheet.png").string());
    ASSERT_TRUE(f.ok()) << f.error().text();
    EXPECT_EQ(f->height, 6);
    for (int code = 0; code < 256; ++code)
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(f->bytes[std::size_t(code * 6 + r)], row(code, r)) << code << " " << r;
}

TEST(SongImport, AnMmlPhraseGivesTheExpectedNoteRecords) {
    // Tempo 120: a quarter note is 0.5 s, 9.103 ticks at 18.2065 ticks a second. Notes start
    // and end on the tick nearest their time from the song's start.
    auto song = authoring::parse_mml("t120 l4 o4 c d8 e8. r8 ms g+ q10 a-", "phrase.mml");
    ASSERT_TRUE(song.ok()) << song.error().text();
    std::vector<std::uint8_t> bytes;
    for (const auto& n : song->notes) {
        const auto b = n.bytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    const std::vector<std::uint8_t> expected = {
        3, 0x11, 0xB0, 0x01,  // c4   0.000..0.500 s: ticks 0..9, 9 ticks = 432; normal (1)
        3, 0x31, 0xF0, 0x00,  // d8   0.500..0.750 s: ticks 9..14, 5 ticks = 240
        3, 0x51, 0x20, 0x01,  // e8.  0.750..1.125 s: ticks 14..20, 6 ticks = 288
        0, 0x00, 0xF0, 0x00,  // r8   1.125..1.375 s: ticks 20..25, a rest
        3, 0x95, 0xB0, 0x01,  // g+4  1.375..1.875 s: ticks 25..34, staccato (5)
        3, 0x9A, 0xB0, 0x01,  // a-4  1.875..2.375 s: ticks 34..43, 10 tenths silent
    };
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(song->report.shortest_ticks, 5);

    intro::Song block{};
    authoring::write_song(block, song->notes);
    EXPECT_EQ(block[20] | block[21] << 8, 6);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + 36));
}

TEST(SongImport, MmlErrorsNameTheirLineAndColumn) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"c4 d4\n  o12", "x.mml:2:4: octave 12 is out of range 1..9"},
        {"c3", "x.mml:1:2: note length 3 is not 1, 2, 4, 8, 16, 32 or 64"},
        {"c4 & d4", "x.mml:1:6: '&' ties only notes of the same pitch"},
        {"; nothing but a comment\n", "x.mml:2:1: the song has no notes"},
        {"o1 c-", "x.mml:1:4: this note lies outside octaves 1..9"},
    };
    for (const auto& c : cases) {
        auto song = authoring::parse_mml(c.text, "x.mml");
        ASSERT_FALSE(song.ok()) << c.text;
        EXPECT_EQ(song.error().text(), c.message);
    }
}

std::string vlq_track(const std::vector<std::vector<std::uint8_t>>& events) {
    std::string t;
    for (const auto& e : events) t.append(e.begin(), e.end());
    t += std::string("\x00\xff\x2f\x00", 4);
    std::string s = "MTrk";
    for (int i = 3; i >= 0; --i) s += char(t.size() >> (8 * i));
    return s + t;
}

// Two tracks at 96 ticks a beat and 0.5 s a beat: a melody over a held bass note.
std::string two_track_midi() {
    std::string s = std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x60", 14);
    s += vlq_track({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                    {0x00, 0x90, 72, 100},        // C5 from beat 0
                    {0x60, 0x80, 72, 0},          // ... to beat 1
                    {0x81, 0x00, 0x90, 76, 100},  // E5 from 224 ticks
                    {0x60, 0x90, 76, 0}});        // ... to 320 (a note on of velocity 0)
    s += vlq_track({{0x00, 0x91, 48, 90},         // C3 on channel 2 from beat 0
                    {0x83, 0x00, 0x81, 48, 0}});  // ... to 384 ticks, beat 4
    return s;
}

TEST(SongImport, ATwoTrackMidiFileBecomesOneVoiceHighestNoteFirst) {
    const std::string file = two_track_midi();
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    auto song = authoring::parse_midi(bytes, "two.mid", {});
    ASSERT_TRUE(song.ok()) << song.error().text();
    // The E starts 96 + 128 = 224 ticks in (2.333 beats, 1.1667 s) and lasts one beat; the bass
    // lasts 384 ticks (2 s). At 18.2065 ticks a second: C5 0..9, C3 9..21, E5 21..30, C3 30..36.
    struct N {
        int octave, pitch, ticks;
    };
    const N expected[] = {{4, 1, 9}, {2, 1, 12}, {4, 5, 9}, {2, 1, 6}};
    ASSERT_EQ(song->notes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(song->notes[i].octave, expected[i].octave);
        EXPECT_EQ(song->notes[i].pitch_code, expected[i].pitch);
        EXPECT_EQ(song->notes[i].duration, expected[i].ticks * 48);
        EXPECT_EQ(song->notes[i].articulation, 0);
    }
    EXPECT_EQ(song->report.merged, 1);  // the bass heard again after the E

    // Channel 2 alone is the bass, held for 2 s (36 ticks).
    authoring::MidiChoice bass;
    bass.channel = 2;
    auto low = authoring::parse_midi(bytes, "two.mid", bass);
    ASSERT_TRUE(low.ok()) << low.error().text();
    ASSERT_EQ(low->notes.size(), 1u);
    EXPECT_EQ(low->notes[0].duration, 36 * 48);
}

// A type 1 file: a tempo track, a track of 8 drum notes on channel 10 and, in track 2, a
// three-note chord held one beat, then a note of 1/96 beat (5 ms), under half a tick.
std::string drums_and_chords_midi() {
    std::string s = std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x03\x00\x60", 14);
    s += vlq_track({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});
    std::vector<std::vector<std::uint8_t>> drums;
    for (int i = 0; i < 8; ++i) {
        drums.push_back({0x00, 0x99, 36, 100});
        drums.push_back({0x30, 0x89, 36, 0});
    }
    s += vlq_track(drums);
    s += vlq_track({{0x00, 0x90, 60, 100},
                    {0x00, 0x90, 64, 100},
                    {0x00, 0x90, 67, 100},
                    {0x60, 0x80, 60, 0},
                    {0x00, 0x80, 64, 0},
                    {0x00, 0x80, 67, 0},
                    {0x00, 0x90, 72, 100},
                    {0x01, 0x80, 72, 0}});
    return s;
}

// What a MIDI file holds and what is left out is said as it is: drums are left out unless
// channel 10 is asked for, a track or channel without notes says where the notes are, and the
// report tells chord notes under the top voice apart from notes too short to play.
TEST(SongImport, MidiMessagesSayWhatWasFoundAndLeftOut) {
    const std::string file = drums_and_chords_midi();
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    struct Case {
        std::optional<int> track, channel;
        const char* error;  // "" when the import succeeds
    };
    const Case cases[] = {
        {1,
         {},
         "d.mid: track 1 has 8 notes, all on channel 10 (percussion), which is left out; set "
         "channel = 10 under [song] to play the drums as pitches"},
        {0, {}, "d.mid: track 0 has no notes; the notes are in tracks 1, 2 (song.track)"},
        {2, 5,
         "d.mid: track 2 has no notes on channel 5; its 4 notes are on channel 1 (song.channel)"},
        {{},
         3,
         "d.mid: the MIDI file has no notes on channel 3; its 12 notes are on channels 1, 10 "
         "(song.channel)"},
        {1, 10, ""},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track.value_or(-1) << "/" << c.channel.value_or(-1));
        authoring::MidiChoice choice;
        choice.track = c.track;
        choice.channel = c.channel;
        auto song = authoring::parse_midi(bytes, "d.mid", choice);
        if (*c.error) {
            ASSERT_FALSE(song.ok());
            EXPECT_EQ(song.error().text(), c.error);
        } else {
            EXPECT_TRUE(song.ok()) << song.error().text();
        }
    }
    // The drums file alone, with no choice: all its notes are drums.
    std::string only_drums = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    only_drums += vlq_track({{0x00, 0x99, 38, 100}, {0x30, 0x89, 38, 0}});
    const std::vector<std::uint8_t> drum_bytes(only_drums.begin(), only_drums.end());
    auto drums = authoring::parse_midi(drum_bytes, "drums.mid", {});
    ASSERT_FALSE(drums.ok());
    EXPECT_EQ(drums.error().text(),
              "drums.mid: the MIDI file has 1 note, on channel 10 (percussion), which is left "
              "out; set channel = 10 under [song] to play the drums as pitches");

    auto chords = authoring::parse_midi(bytes, "d.mid", {});
    ASSERT_TRUE(chords.ok());
    EXPECT_EQ(chords->report.hidden, 2);   // E and C under the G of the chord
    EXPECT_EQ(chords->report.dropped, 1);  // the 5 ms note
    EXPECT_NE(chords->report.summary().find(", 1 dropped (shorter than half a tick), 2 left out "
                                            "under higher notes (the speaker plays one voice)"),
              std::string::npos)
        << chords->report.summary();
}

// The overview of a MIDI file: each part with its name, notes, range and what the import hears
// of it, and the track or channel that alone plays the most notes.
TEST(SongImport, AMidiOverviewListsThePartsAndTheFullestChoice) {
    // Track 1 "Tune": a melody of 4 notes on channel 1. Track 2 "Chords": 3 chords of 3 notes
    // on channel 2, under the melody, which hides all but their top notes while it plays.
    // Track 3: drums on channel 10.
    std::string s = std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x04\x00\x60", 14);
    s += vlq_track({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}});
    s += vlq_track({{0x00, 0xFF, 0x03, 4, 'T', 'u', 'n', 'e'},
                    {0x00, 0x90, 72, 100},
                    {0x60, 0x80, 72, 0},
                    {0x00, 0x90, 74, 100},
                    {0x60, 0x80, 74, 0},
                    {0x00, 0x90, 76, 100},
                    {0x60, 0x80, 76, 0},
                    {0x00, 0x90, 79, 100},
                    {0x60, 0x80, 79, 0}});
    std::vector<std::vector<std::uint8_t>> chords = {
        {0x00, 0xFF, 0x03, 6, 'C', 'h', 'o', 'r', 'd', 's'}};
    for (int c = 0; c < 3; ++c) {
        chords.push_back({0x00, 0x91, 48, 100});
        chords.push_back({0x00, 0x91, 52, 100});
        chords.push_back({0x00, 0x91, 55, 100});
        chords.push_back({0x60, 0x81, 48, 0});
        chords.push_back({0x00, 0x81, 52, 0});
        chords.push_back({0x00, 0x81, 55, 0});
    }
    s += vlq_track(chords);
    s += vlq_track({{0x00, 0x99, 36, 100}, {0x30, 0x89, 36, 0}});
    const std::vector<std::uint8_t> bytes(s.begin(), s.end());

    EXPECT_EQ(
        authoring::describe_midi(bytes, "t.mid", {}),
        (std::vector<std::string>{
            "t.mid: track 1 \"Tune\", channel 1: 4 notes, C5..G5, 4 heard",
            "t.mid: track 2 \"Chords\", channel 2: 9 notes, C3..G3, 0 heard",
            "t.mid: track 3, channel 10: 1 note, C2..C2, 0 heard (percussion, left out)",
            "t.mid: this import (all tracks and channels but 10 (no track or channel set)): 4 "
            "notes heard, 9 left out under higher notes",
            "t.mid: the most notes alone: track = 1 under [song], 4 heard, 0 left out under "
            "higher notes",
        }));
    authoring::MidiChoice chords_only;
    chords_only.track = 2;
    const auto lines = authoring::describe_midi(bytes, "t.mid", chords_only);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "t.mid: track 1 \"Tune\", channel 1: 4 notes, C5..G5, 0 heard");
    EXPECT_EQ(lines[1], "t.mid: track 2 \"Chords\", channel 2: 9 notes, C3..G3, 3 heard");
    EXPECT_EQ(lines[3],
              "t.mid: this import (track = 2): 3 notes heard, 6 left out under higher notes");
    // A file of 100 one-note tracks: 64 parts listed and the rest counted.
    std::string many = std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x64\x00\x60", 14);
    for (int t = 0; t < 100; ++t)
        many += vlq_track({{0x00, 0x90, std::uint8_t(40 + t % 40), 100},
                           {0x60, 0x80, std::uint8_t(40 + t % 40), 0}});
    const std::vector<std::uint8_t> many_bytes(many.begin(), many.end());
    const auto listed = authoring::describe_midi(many_bytes, "m.mid", {});
    ASSERT_EQ(listed.size(), 64u + 3u);
    EXPECT_EQ(listed[64], "m.mid: and 36 more parts");
    EXPECT_EQ(listed[66].rfind("m.mid: the most notes alone: track = ", 0), 0u) << listed[66];
}

TEST(TextImport, LineBreaksBecomeSpacesAndTrailingOnesGo) {
    const auto converted = authoring::convert_text("ab\r\ncd\n\n\xc3\xa9\n\n", "t.txt");
    const auto* t = &converted;
    EXPECT_TRUE(t->faults.empty());
    const std::vector<std::uint8_t> expected = {'a', 'b', ' ', 'c', 'd', ' ', ' ', 0x82};
    EXPECT_EQ(t->bytes, expected);
    EXPECT_EQ(t->positions[7].line, 4);
    EXPECT_EQ(t->positions[7].column, 1);
    EXPECT_EQ(t->positions[2].line, 1);
    EXPECT_EQ(t->positions[2].column, 3);
}

// Every fault of a text is found in one pass, each a '?' in the bytes so that the rest of the
// text is still there to check.
TEST(TextImport, EveryFaultIsListedAndTheRestIsKept) {
    const auto t = authoring::convert_text("a\xe2\x82\xac b\n\xff\tc\xf0\x9f\x98\x80", "t.txt");
    std::vector<std::string> faults;
    for (const auto& e : t.faults) faults.push_back(e.text());
    const std::vector<std::string> expected = {
        "t.txt:1:2: the character U+20AC has no glyph in code page 437, the intro's character set",
        "t.txt:2:1: this is not UTF-8 text (byte 255); save the file as UTF-8",
        "t.txt:2:2: a tab has no glyph in code page 437, the intro's character set",
        "t.txt:2:4: the character U+1F600 has no glyph in code page 437, the intro's character "
        "set",
    };
    EXPECT_EQ(faults, expected);
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "a? b ??c?");
}

}  // namespace
