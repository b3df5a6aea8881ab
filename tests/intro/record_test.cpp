// The data set record's starting values and its image files.
#include "intro/record.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "intro/image_file.hpp"

namespace {

// Pins down the intro's data record at three levels: the values it starts with, the byte offsets
// and byte order of its fields in memory, and the image file that stores it behind an eight-byte
// magic. The file tests write and read through write_image and read_image inside a scratch folder
// made afresh for each test, and check both the bytes that come back and the errors reported.
TEST(StartingValues, AreTheDataSetsStartingValues) {
    auto d = std::make_unique<intro::IntroData>(intro::starting_values());
    EXPECT_EQ(d->text_effect, 1);
    EXPECT_EQ(d->picture_in_effect, 8);
    EXPECT_EQ(d->picture_out_effect, 5);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(d->cycle.first[i], 21);
        EXPECT_EQ(d->cycle.last[i], 21);
        EXPECT_EQ(d->cycle.speed[i], 21);
        EXPECT_EQ(d->cycle.mode[i], 2);
        EXPECT_EQ(d->cycle.count[i], 0);
    }
    EXPECT_EQ(d->music_on, 0);
    // The count is a 16-bit word at bytes 20 and 21 of the song, low byte first; the shift binds
    // tighter than the |.
    EXPECT_EQ(d->song[20] | d->song[21] << 8, 0) << "note count";
    const auto& s = d->scroller;
    EXPECT_EQ(s.band_y, 127);
    EXPECT_EQ(s.band_top, 127);
    EXPECT_EQ(s.band_bottom, 153);
    EXPECT_EQ(s.window_left, 169);
    EXPECT_EQ(s.window_right, 215);
    EXPECT_EQ(s.bounce_mode, 4);
    for (std::uint8_t c : s.colour_map) EXPECT_EQ(c, 39);
    EXPECT_EQ(s.scroll_speed, 2);
    EXPECT_EQ(s.column_fill, 8);
    EXPECT_EQ(s.font_number, 3);
    EXPECT_EQ(std::uint32_t(s.font_source), 0u);
    EXPECT_EQ(s.double_height, 0);
    EXPECT_EQ(s.mask_colours[0], 255);
    // 277 is more than a byte can hold, so these entries have to be words.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(s.mask_colours[i], 277);
    EXPECT_EQ(s.text_pos, 0xFFFF);
    const std::uint16_t heights[] = {8, 14, 16, 14, 16, 16, 16, 16};
    const std::uint16_t selectors[] = {3, 2, 6, 0, 6, 6, 6, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d->font_table.font_heights[i], heights[i]);
        EXPECT_EQ(d->font_table.font_selectors[i], selectors[i]);
    }
}

TEST(Record, WordsAreStoredLowByteFirst) {
    intro::IntroData d{};
    d.scroller.band_top = 0x1234;
    d.scroller.column_fill = -2;
    d.scroller.font_source = 0xC0004400u;
    // The offsets are absolute within the record, so adding or resizing a field ahead of them
    // breaks this test. The word at 10355 starts on an odd offset, which rules out alignment
    // padding. -2 is stored as FE FF, and 0xC0004400 as 00 44 00 C0 from 10360 to 10363.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&d);
    EXPECT_EQ(bytes[10086], 0x34);
    EXPECT_EQ(bytes[10087], 0x12);
    EXPECT_EQ(bytes[10355], 0xFE);
    EXPECT_EQ(bytes[10356], 0xFF);
    EXPECT_EQ(bytes[10360], 0x00);
    EXPECT_EQ(bytes[10363], 0xC0);
    // 0x1234 - 0x1235 is -1, which a 16-bit word holds as 0xFFFF.
    d.scroller.band_top -= 0x1235;
    EXPECT_EQ(d.scroller.band_top, 0xFFFF) << "word arithmetic wraps at 16 bits";
}

class ImageFiles : public ::testing::Test {
  protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("marquee-image-test-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
    void write_bytes(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

TEST_F(ImageFiles, RoundTrip) {
    auto d = std::make_unique<intro::IntroData>(intro::starting_values());
    // Two changes from the starting values, so a read that merely returned those would fail the
    // comparison.
    d->picture.pixels[12345] = 77;
    d->scroll_text[0] = 'H';
    ASSERT_TRUE(intro::write_image(path("a.mqi"), *d).ok());
    EXPECT_EQ(std::filesystem::file_size(path("a.mqi")), 8u + 102665u);
    auto back = intro::read_image(path("a.mqi"));
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(std::memcmp(back.value().get(), d.get(), sizeof *d), 0);
    // The .part name must be gone once the write has succeeded.
    EXPECT_FALSE(std::filesystem::exists(path("a.mqi.part")));
}

TEST_F(ImageFiles, FaultsAreOneLineErrorsNamingTheFile) {
    const std::string good = std::string("MQINTRO1") + std::string(102665, '\0');
    struct Case {
        const char* name;
        std::string bytes;  // empty name of bytes: do not create the file
        // This flag, not empty bytes, decides whether the file is written: missing.mqi and
        // empty.mqi both have no bytes, but only the second exists.
        bool create;
        const char* message_part;
    };
    // The magic.mqi case has the full size, so only its magic can be at fault; short.mqi and
    // long.mqi are one byte off with the right magic. An empty file is wrong in both ways and must
    // be reported for its magic.
    const Case cases[] = {
        {"missing.mqi", "", false, "cannot open"},
        {"magic.mqi", std::string("MQINTRO2") + std::string(102665, '\0'), true, "magic"},
        {"short.mqi", good.substr(0, good.size() - 1), true, "wrong size"},
        {"long.mqi", good + "x", true, "wrong size"},
        {"empty.mqi", "", true, "magic"},
    };
    for (const Case& c : cases) {
        const std::string p = path(c.name);
        if (c.create) write_bytes(p, c.bytes);
        auto r = intro::read_image(p);
        ASSERT_FALSE(r.ok()) << c.name;
        const std::string text = r.error().text();
        // With position 0, rfind can match only at the start, so this asks that the message begin
        // with the path.
        EXPECT_EQ(text.rfind(p + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.message_part), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
    auto r = intro::read_image(dir.string());
    EXPECT_FALSE(r.ok()) << "a folder is no image";
}

TEST_F(ImageFiles, AFailedWriteLeavesNothingBehind) {
    auto d = std::make_unique<intro::IntroData>(intro::starting_values());
    const std::string p = path("no-such-folder/a.mqi");
    auto r = intro::write_image(p, *d);
    ASSERT_FALSE(r.ok());
    // The error must carry the path the caller gave, not a temporary name.
    EXPECT_EQ(r.error().file, p);
    EXPECT_FALSE(std::filesystem::exists(p));
}

}  // namespace
