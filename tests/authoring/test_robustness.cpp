// Inputs that the fuzz targets found faulty, kept as regression cases: each is refused with an
// error or read with a defined result, never a sanitizer report.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/font_import.hpp"
#include "authoring/png.hpp"
#include "authoring/project.hpp"
#include "authoring/song_import.hpp"
#include "authoring/text_import.hpp"
#include "authoring/toml_keys.hpp"

namespace {

// A BDF font of one-row glyphs with one glyph for "A" whose box and bitmap row are given.
std::string one_glyph_bdf(const std::string& bbx, const std::string& row) {
    return "STARTFONT 2.1\nFONTBOUNDINGBOX 8 1 0 0\nCHARS 1\nSTARTCHAR A\nENCODING 65\nBBX " + bbx +
           "\nBITMAP\n" + row + "\nENDCHAR\nENDFONT\n";
}

// A bitmap row's hex digits give its pixels from the left, four a digit, whatever the number
// of digits: a row shorter than the glyph leaves the rest blank, leading zeros beyond 64 bits
// are blank pixels, and a box placed far outside the cell draws nothing.
TEST(BdfRobustness, BitmapRowsOfAnyLengthAndBoxesAnywhereReadSafely) {
    struct Case {
        const char* bbx;
        const char* row;
        std::uint8_t expected;  // the glyph's one row
    };
    const Case cases[] = {
        {"4 1 0 0", "8", 0x80},  // one digit: 1000, the leftmost pixel
        {"8 1 0 0", "A", 0xA0},  // one digit for eight pixels
        {"8 1 0 0", "C3", 0xC3},
        {"8 1 0 0", "0000000000000000000000F0", 0x00},  // 24 digits: the first eight pixels are 0
        {"8 1 2 0", "FF", 0x3F},                        // shifted right by two, cut at the cell
        {"8 1 2147483647 0", "FF", 0x00},               // far to the right of the cell
        {"8 1 0 -2147483647", "FF", 0x00},              // far below the cell
        {"2000000000 1 0 0", "FF", 0xFF},               // wider than the row: only its 8 bits
        // Offsets at the ends of 64 bits, where forming the cell row used to overflow.
        {"8 1 -9223372036854775807 9223372036854775807", "FF", 0x00},
        {"8 1 9223372036854775807 -9223372036854775807", "FF", 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("BBX ") + c.bbx + ", row " + c.row);
        auto font = authoring::parse_bdf(one_glyph_bdf(c.bbx, c.row), "t.bdf");
        ASSERT_TRUE(font.ok()) << font.error().text();
        ASSERT_EQ(font->height, 1);
        EXPECT_EQ(font->bytes[65], c.expected);
    }
    // The font's own box at the end of 64 bits too (the input the fuzzer found).
    std::string far = one_glyph_bdf("8 1 -9223372036854775807 9223372036854775807", "FF");
    far.replace(far.find("FONTBOUNDINGBOX 8 1 0 0"), 23,
                "FONTBOUNDINGBOX 8 1 0 9223372036854775807");
    auto font = authoring::parse_bdf(far, "t.bdf");
    ASSERT_TRUE(font.ok()) << font.error().text();
    EXPECT_EQ(font->bytes[65], 0);
}

// A PNG chunk: length, type, body, CRC of type and body.
void put_chunk(std::string& png, const char* type, const std::string& body) {
    const auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png += char(v >> shift & 0xFF);
    };
    be32(std::uint32_t(body.size()));
    const std::string typed = std::string(type) + body;
    png += typed;
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A file of a hundred bytes that claims 16384 x 16384 RGBA pixels (a gigabyte decoded) is
// refused from its header, before any pixel memory is taken; it used to allocate the whole
// image and then fail on the missing rows, and the picture conversion ran out of memory.
TEST(PngRobustness, AHugeImageIsRefusedFromItsHeader) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    for (std::uint32_t v : {16384u, 16384u}) {
        for (int shift = 24; shift >= 0; shift -= 8) header += char(v >> shift & 0xFF);
    }
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    put_chunk(png, "IHDR", header);
    const std::string row(16, '\0');
    std::vector<Bytef> packed(compressBound(uLong(row.size())));
    uLongf packed_size = uLongf(packed.size());
    ASSERT_EQ(compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(row.data()),
                       uLong(row.size())),
              Z_OK);
    put_chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
    put_chunk(png, "IEND", "");

    const auto path = std::filesystem::temp_directory_path() / "marquee-robustness-huge.png";
    std::ofstream(path, std::ios::binary) << png;
    const auto start = std::chrono::steady_clock::now();
    auto image = authoring::read_png(path.string());
    const auto took = std::chrono::steady_clock::now() - start;
    std::filesystem::remove(path);
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().message.find("16384x16384 is too large"), std::string::npos)
        << image.error().text();
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

// A project may name any path. An endless device used to be read until memory ran out; every
// importer that reads a whole file now takes regular files only (and would stop past 64 MiB).
TEST(FileRobustness, AnEndlessDeviceIsRefusedByEveryWholeFileReader) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
    auto bytes = authoring::read_file_bytes("/dev/zero");
    ASSERT_FALSE(bytes.ok());
    EXPECT_NE(bytes.error().message.find("is a character device, not a regular file"),
              std::string::npos);
    // The song, font and text importers all read through it; one of them end to end.
    auto song = authoring::import_song("/dev/zero", {});
    EXPECT_FALSE(song.ok());
}

// A MIDI file of 40 bytes with one note of about 142 years: the slowest tempo (FFFFFFh
// microseconds a quarter), one tick a quarter and a delta of 0FFFFFFFh ticks. Split into
// 255-tick records it used to fill memory; now the records past the room of the Song slot are
// counted, not kept, and the song is refused by its size as any over-long song is.
TEST(MidiRobustness, ANoteOfYearsIsCountedNotStored) {
    const std::vector<std::uint8_t> midi = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,
        0,    0,    0,    1,    0,    1,               // format 0, 1 track, 1 tick a quarter
        'M',  'T',  'r',  'k',  0,    0,    0,    22,  //
        0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,      // tempo FFFFFFh
        0x00, 0x90, 0x3C, 0x64,                        // middle C on
        0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40,      // 0FFFFFFFh ticks later, off
        0x00, 0xFF, 0x2F, 0x00};                       // end of track
    const auto start = std::chrono::steady_clock::now();
    auto song = authoring::parse_midi(midi, "t.mid", {});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(song.ok()) << song.error().text();
    EXPECT_GT(song->notes.size(), authoring::max_song_notes);
    EXPECT_LE(song->notes.size(), authoring::max_song_notes + 1);
    // 268435455 quarters of 16.777215 s, at 1193182 / 65536 ticks a second, 255 ticks a record.
    const double records = 268435455.0 * 16.777215 * authoring::ticks_per_second / 255.0;
    EXPECT_NEAR(double(song->report.notes), records, records * 0.001);
    EXPECT_LT(took, std::chrono::seconds(2));
    // The note itself lasts more ticks than 32 bits hold; counts and lengths are not wrapped.
    const double ticks = 268435455.0 * 16.777215 * authoring::ticks_per_second;
    EXPECT_NEAR(double(song->report.shortest_ticks), ticks, ticks * 0.001);
    EXPECT_EQ(song->report.summary().find('-'), std::string::npos) << song->report.summary();
}

// Eight such notes in a row: more records than 32 bits count.
TEST(MidiRobustness, TheCountsOfASongOfCenturiesAreNotWrapped) {
    std::vector<std::uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 8; ++i)
        track.insert(track.end(),
                     {0x00, 0x90, 0x3C, 0x64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x40});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> midi = {
        'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0,   1,   'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(track.size())};
    midi.insert(midi.end(), track.begin(), track.end());
    auto song = authoring::parse_midi(midi, "t.mid", {});
    ASSERT_TRUE(song.ok()) << song.error().text();
    const double records = 8 * 268435455.0 * 16.777215 * authoring::ticks_per_second / 255.0;
    EXPECT_GT(records, double(INT32_MAX));
    EXPECT_NEAR(double(song->report.notes), records, records * 0.001);
    EXPECT_GT(song->report.shortest_ticks, 0);
    EXPECT_EQ(song->report.summary().find('-'), std::string::npos) << song->report.summary();
}

std::string repeated(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += part;
    return s;
}

// The TOML reader follows a key one part a call deeper: an intro.toml of 80 KB with a dotted
// key of 40,000 parts, or a table name of 100,000, overflowed the stack of every command that
// loads a project. Such keys are refused before the reader sees them, at their line and column.
TEST(TomlRobustness, AKeyOfTensOfThousandsOfPartsIsAnErrorAtItsPlace) {
    struct Case {
        const char* what;
        std::string toml;
        int line, column;  // of the error; 0 when the key is within the bound
    };
    const Case cases[] = {
        {"a dotted key of 40,000 parts", repeated("x.", 39999) + "y = 1\n", 1, 1},
        {"a table name of 100,000 parts", "# deep\n\n  [" + repeated("a.", 99999) + "b]\n", 3, 4},
        {"an array of tables", "[[" + repeated("a . ", 300) + "b]]\n", 1, 3},
        {"quoted parts", "t = 1\nk = { " + repeated("\"p.q\".'r'.", 200) + "z = 1 }\n", 2, 7},
        {"the bound: 256 parts", repeated("x.", 255) + "y = 1\n", 0, 0},
        {"one part more",
         "é = 2\nv = 1 # " + repeated("c.", 400) + "\n" + repeated("x.", 256) + "y = 1\n", 3, 1},
        {"dots in strings and comments",
         "s = \"" + repeated("a.", 1000) + "\"\nm = '''\n" + repeated("b.", 1000) + "'''\n# " +
             repeated("c.", 1000) + "\n",
         0, 0},
        {"an unclosed string",
         "s = \"" + repeated("a.", 1000) + "\n" + repeated("x.", 300) + "y = 1\n", 2, 1},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("marquee-toml-keys-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = authoring::overlong_toml_keys(c.toml, "intro.toml");
        if (c.line == 0) {
            EXPECT_TRUE(found.empty()) << found.front().text();
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].line, c.line);
        EXPECT_EQ(found[0].column, c.column);
        // Through the loader, as check, build, render and play read a project.
        std::ofstream(dir / "intro.toml", std::ios::binary) << c.toml;
        const auto outcome = authoring::load_project(dir.string());
        ASSERT_EQ(outcome.diagnostics.size(), 1u);
        const std::string text = outcome.diagnostics[0].text();
        EXPECT_NE(text.find("intro.toml:" + std::to_string(c.line) + ":" +
                            std::to_string(c.column) + ": error: a key of "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("takes at most 256"), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
