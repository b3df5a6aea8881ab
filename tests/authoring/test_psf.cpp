/*
 * Builds PSF1 and PSF2 fonts byte by byte, writes them to temporary files and checks what
 * authoring::read_psf returns for them. The glyph rows come from row_of both when a fixture is
 * written and when a test compares, so the two sides can't drift apart. The damaged inputs are the
 * same fixtures cut short or patched at fixed offsets, which makes those tests depend on the exact
 * layout the builders emit. Each test asserts on font.ok() first, because the font or the error
 * may be read only after that outcome is known.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/psf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The path is the same on every run, so each test needs a name of its own or it would overwrite
// another's file.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "marquee_psf_" + name;
}

void write_file(const std::string& path, const Bytes& b) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // read_psf opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Lowest byte first, whatever the host's byte order: 32 becomes 20 00 00 00 in hex.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(Bytes& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Picks the shortest UTF-8 form by range. For example 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void put_utf8(Bytes& b, char32_t c) {
    if (c < 0x80) {
        b.push_back(std::uint8_t(c));
    } else if (c < 0x800) {
        b.push_back(std::uint8_t(0xC0 | (c >> 6)));
        b.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        b.push_back(std::uint8_t(0xE0 | (c >> 12)));
        b.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        b.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    } else {
        b.push_back(std::uint8_t(0xF0 | (c >> 18)));
        b.push_back(std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
        b.push_back(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
        b.push_back(std::uint8_t(0x80 | (c & 0x3F)));
    }
}

// Row r of glyph g in the fixtures: a pattern that differs for every glyph and row.
std::uint8_t row_of(int g, int r) {
    // The sum is cut to its low byte: glyph 255, row 15 gives 9435 + 165 + 1 = 9601, which is
    // stored as 0x81.
    return std::uint8_t((g * 37 + r * 11 + 1) & 0xFF);
}

// A PSF1 font of 256 glyphs, 8 x `height`. Glyph g lists the characters in map[g]; glyph 1
// also carries a sequence, whose characters must not map.
Bytes make_psf1(int height, const std::vector<std::vector<char32_t>>& map) {
    // Bit 0x02 of the mode byte announces the Unicode table, so it must be set exactly when the
    // table is appended below.
    Bytes b = {0x36, 0x04, std::uint8_t(map.empty() ? 0x00 : 0x02), std::uint8_t(height)};
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < height; ++r) b.push_back(row_of(g, r));
    if (!map.empty()) {
        for (int g = 0; g < 256; ++g) {
            if (std::size_t(g) < map.size())
                for (char32_t c : map[std::size_t(g)]) put16(b, unsigned(c));
            if (g == 1) {
                // 0xFFFE opens a sequence that runs to the glyph's 0xFFFF: "A" followed by a
                // combining ring.
                put16(b, 0xFFFE);
                put16(b, 0x0041);
                put16(b, 0x030A);
            }
            // Glyphs beyond the end of map still get a terminator, since the table is matched to
            // glyphs only by counting these.
            put16(b, 0xFFFF);
        }
    }
    return b;
}

// A PSF2 font of `count` glyphs, `width` x `height`, with a UTF-8 table from `map`.
Bytes make_psf2(int width, int height, int count, const std::vector<std::vector<char32_t>>& map) {
    // Rows are padded to whole bytes: widths 6 and 8 take one byte, width 9 takes two.
    const int row_bytes = (width + 7) / 8;
    Bytes b = {0x72, 0xB5, 0x4A, 0x86};
    put32(b, 0);
    // The header's own size: 4 magic bytes and seven 32-bit fields make 32, where the glyphs
    // start.
    put32(b, 32);
    put32(b, map.empty() ? 0 : 1);
    put32(b, std::uint32_t(count));
    put32(b, std::uint32_t(row_bytes * height));
    put32(b, std::uint32_t(height));
    put32(b, std::uint32_t(width));
    for (int g = 0; g < count; ++g)
        for (int r = 0; r < height; ++r)
            for (int k = 0; k < row_bytes; ++k) b.push_back(k == 0 ? row_of(g, r) : 0xFF);
    if (!map.empty()) {
        for (int g = 0; g < count; ++g) {
            if (std::size_t(g) < map.size())
                for (char32_t c : map[std::size_t(g)]) put_utf8(b, c);
            if (g == 0) {
                // 0xFE opens a sequence and 0xFF ends the glyph's entry; neither byte can occur in
                // UTF-8 text, so they can't be mistaken for characters.
                b.push_back(0xFE);
                put_utf8(b, 0x0065);
                put_utf8(b, 0x0301);
            }
            b.push_back(0xFF);
        }
    }
    return b;
}

TEST(Psf, ReadsVersion1GlyphsAndUnicodeTable) {
    // Glyph 0 has no characters and glyph 2 has two. 0x0041 belongs to glyph 3 but also stands in
    // glyph 1's sequence, so a reader that mapped sequence members could return the wrong glyph.
    const std::vector<std::vector<char32_t>> map = {{}, {0x263A}, {0x2665, 0x2764}, {0x0041}};
    const std::string path = temp_path("v1.psf");
    write_file(path, make_psf1(14, map));
    auto font = authoring::read_psf(path);
    ASSERT_TRUE(font.ok()) << font.error().text();
    EXPECT_EQ(font->version, 1);
    EXPECT_EQ(font->width, 8);
    EXPECT_EQ(font->height, 14);
    ASSERT_EQ(font->glyph_count, 256);
    for (int g : {0, 1, 200, 255})
        for (int r = 0; r < 14; ++r)
            EXPECT_EQ(font->glyph(g)[std::size_t(r)], row_of(g, r)) << g << "," << r;
    for (std::size_t g = 0; g < map.size(); ++g)
        for (char32_t c : map[g]) EXPECT_EQ(font->find(c), std::optional<int>(int(g)));
    EXPECT_FALSE(font->find(0x030A).has_value()) << "a character of a sequence maps on its own";
    // 0 + 1 + 2 + 1 characters from map; the sequence adds none.
    EXPECT_EQ(font->unicode.size(), 4u);
}

TEST(Psf, ReadsVersion2NarrowGlyphsWithTheirPaddingCleared) {
    // These characters take one, two, three and four bytes in UTF-8, so every branch of put_utf8
    // is used.
    const std::vector<std::vector<char32_t>> map = {{0x0030}, {0x00E9, 0x2302}, {0x1F600}};
    const std::string path = temp_path("v2.psf");
    write_file(path, make_psf2(6, 12, 300, map));
    auto font = authoring::read_psf(path);
    ASSERT_TRUE(font.ok()) << font.error().text();
    EXPECT_EQ(font->version, 2);
    EXPECT_EQ(font->width, 6);
    EXPECT_EQ(font->height, 12);
    ASSERT_EQ(font->glyph_count, 300);
    // The fixture leaves the two low bits of a row as row_of gives them, and 0xFC keeps the six
    // real pixels: glyph 2, row 0 is written as 0x4B and expected as 0x48.
    for (int g : {0, 2, 299})
        for (int r = 0; r < 12; ++r)
            EXPECT_EQ(font->glyph(g)[std::size_t(r)], row_of(g, r) & 0xFC) << g << "," << r;
    for (std::size_t g = 0; g < map.size(); ++g)
        for (char32_t c : map[g]) EXPECT_EQ(font->find(c), std::optional<int>(int(g)));
    EXPECT_FALSE(font->find(0x0301).has_value());
}

TEST(Psf, ReadsGzipCompressedFonts) {
    const Bytes plain = make_psf2(8, 16, 256, {{0x0041}, {0x0042}});
    const std::string path = temp_path("v2.psf.gz");
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, plain.data(), unsigned(plain.size())), int(plain.size()));
    // Closing writes out the remaining compressed data and the gzip trailer, so it has to come
    // before the read.
    ASSERT_EQ(gzclose(f), Z_OK);
    auto font = authoring::read_psf(path);
    ASSERT_TRUE(font.ok()) << font.error().text();
    EXPECT_EQ(font->find(0x0042), std::optional<int>(1));
    // The last row of the last glyph shows that the glyph data was unpacked to its end.
    EXPECT_EQ(font->glyph(255)[15], row_of(255, 15));
}

TEST(Psf, TruncatedGzipStreamIsAnError) {
    const Bytes plain = make_psf2(8, 16, 256, {{0x0041}});
    const std::string path = temp_path("cut.psf.gz");
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, plain.data(), unsigned(plain.size()));
    gzclose(f);
    std::ifstream in(path, std::ios::binary);
    Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Half of the compressed bytes keeps the gzip header but loses the trailer, so the stream
    // starts well and then breaks off.
    whole.resize(whole.size() / 2);
    write_file(path, whole);
    auto font = authoring::read_psf(path);
    ASSERT_FALSE(font.ok());
    EXPECT_EQ(font.error().file, path);
}

// Each damaged font is rejected with an error that names the file and says what is wrong.
TEST(Psf, DamagedFontsAreErrors) {
    // The name serves as file suffix and failure label; says is a part of the expected message,
    // not the whole of it.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    };
    const Bytes v1 = make_psf1(8, {{0x0041}, {0x0042}});
    const Bytes v2 = make_psf2(8, 8, 256, {{0x0041}, {0x00E9}});
    Bytes bad_utf8 = v2;
    // The table starts after the 32-byte header and 256 glyphs of 8 bytes, at offset 2080. The two
    // bytes replaced are glyph 0's "A" and its sequence mark.
    bad_utf8[32 + 256 * 8] = 0xC3;      // a lead byte...
    bad_utf8[32 + 256 * 8 + 1] = 0x41;  // ...followed by no continuation
    // The glyph size is consistent here, 2 bytes by 8 rows, so the width is the only thing to
    // object to.
    Bytes wide = make_psf2(9, 8, 256, {});
    Bytes wrong_size = v2;
    // Offset 20 is the low byte of the glyph size, after the magic and four 32-bit fields.
    wrong_size[20] = 9;  // bytes a glyph no longer match 8x8
    // The cuts fall in the header, the glyphs and the table in turn. Dropping one byte from v2
    // removes just the last glyph's 0xFF.
    std::vector<Case> cases = {
        {"empty", {}, "magic"},
        {"bad_magic", Bytes{0x37, 0x04, 0x00, 0x08, 0x00}, "magic"},
        {"v1_header", Bytes(v1.begin(), v1.begin() + 3), "truncated"},
        {"v1_glyphs", Bytes(v1.begin(), v1.begin() + 4 + 100), "truncated"},
        {"v1_table", Bytes(v1.begin(), v1.end() - 3), "truncated"},
        {"v2_header", Bytes(v2.begin(), v2.begin() + 20), "truncated"},
        {"v2_glyphs", Bytes(v2.begin(), v2.begin() + 32 + 8 * 255), "truncated"},
        {"v2_table", Bytes(v2.begin(), v2.end() - 1), "truncated"},
        {"v2_utf8", bad_utf8, "UTF-8"},
        {"too_wide", wide, "wide"},
        {"glyph_size", wrong_size, "glyph size"},
    };
    for (const auto& c : cases) {
        const std::string path = temp_path(std::string("bad_") + c.name);
        write_file(path, c.bytes);
        auto font = authoring::read_psf(path);
        ASSERT_FALSE(font.ok()) << c.name;
        EXPECT_EQ(font.error().file, path) << c.name;
        EXPECT_NE(font.error().message.find(c.says), std::string::npos)
            << c.name << ": " << font.error().text();
    }
}

TEST(Psf, MissingFileIsAnErrorNamingIt) {
    const std::string path = temp_path("does_not_exist.psf.gz");
    // Clears a file left at this path; the result is ignored because there is normally nothing to
    // remove.
    std::remove(path.c_str());
    auto font = authoring::read_psf(path);
    ASSERT_FALSE(font.ok());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(font.error().text().rfind(path + ": ", 0), 0u) << font.error().text();
}

}  // namespace
