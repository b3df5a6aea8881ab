/*
 * Checks the PNG writer and reader against each other and against libpng, using real files in the
 * test framework's temporary directory. Generated indexed images go through the writer and back
 * and must come out identical. An RGBA file made by libpng itself covers the true-colour path,
 * where the reader fills rgb instead of palette indexes. Truncated and altered files are derived
 * from one good file, and failures must name the path concerned.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "authoring/png.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "marquee_png_" + name;
}

// A path that cannot be opened gives an empty vector, not an error; the rejection test uses that
// to see that nothing was left behind.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_file(const std::string& path, const Bytes& b) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller opens the file for reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct Indexed {
    int width, height;
    Bytes pixels;
    std::vector<std::array<std::uint8_t, 3>> palette;
};

// A deterministic image using every palette entry, with a different value in every component.
Indexed make_indexed(int width, int height, int colours) {
    Indexed img{width, height, Bytes(std::size_t(width) * height), {}};
    for (int i = 0; i < colours; ++i)
        img.palette.push_back(
            {std::uint8_t(i * 7 + 3), std::uint8_t(255 - i), std::uint8_t(i * 101 + 17)});
    std::uint32_t s = 12345;
    for (auto& p : img.pixels) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // The index comes from the upper bits, because the low bits of such a generator repeat
        // quickly; colours must be at least 1.
        s = s * 1103515245u + 12345u;
        p = std::uint8_t((s >> 16) % std::uint32_t(colours));
    }
    return img;
}

TEST(Png, IndexedImagesRoundTripExactly) {
    struct Case {
        int width, height, colours;
    };
    for (const Case c : {Case{320, 200, 256}, Case{1, 1, 1}, Case{17, 3, 140}, Case{5, 9, 2}}) {
        const Indexed img = make_indexed(c.width, c.height, c.colours);
        const std::string path = temp_path("round_trip.png");
        auto written =
            authoring::write_png_indexed(path, img.width, img.height, img.pixels, img.palette);
        ASSERT_TRUE(written.ok()) << written.error().text();
        auto read = authoring::read_png(path);
        ASSERT_TRUE(read.ok()) << read.error().text();
        EXPECT_TRUE(read->indexed);
        EXPECT_EQ(read->width, c.width);
        EXPECT_EQ(read->height, c.height);
        EXPECT_EQ(read->palette, img.palette);
        EXPECT_EQ(read->pixels, img.pixels);
        EXPECT_TRUE(read->rgb.empty());
    }
}

// Writes a 2x1 8-bit RGBA image with libpng's simplified interface.
void write_rgba(const std::string& path, const Bytes& rgba) {
    // Zeroing also sets the opaque pointer to null, which libpng requires before the first call on
    // a png_image.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
        << image.message;
}

TEST(Png, TrueColourWithAlphaIsCompositedOnBlack) {
    const Bytes rgba = {200, 100, 50, 128, 10, 255, 30, 255};
    const std::string path = temp_path("rgba.png");
    write_rgba(path, rgba);
    auto read = authoring::read_png(path);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_FALSE(read->indexed);
    ASSERT_EQ(read->rgb.size(), 6u);
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 3; ++k) {
            const int c = rgba[std::size_t(p * 4 + k)], a = rgba[std::size_t(p * 4 + 3)];
            // The first pixel has alpha 128, so its red is 200 * 128 / 255 = 100.39 and only 100
            // lies within 0.5. The second has alpha 255 and must keep its values.
            EXPECT_NEAR(read->rgb[std::size_t(p * 3 + k)], c * a / 255.0, 0.5) << p << "," << k;
        }
}

TEST(Png, DamagedFilesAreErrorsNamingTheFile) {
    const Indexed img = make_indexed(64, 64, 200);
    const std::string good = temp_path("good.png");
    ASSERT_TRUE(
        authoring::write_png_indexed(good, img.width, img.height, img.pixels, img.palette).ok());
    const Bytes whole = read_file(good);
    Bytes flipped = whole;
    // The first 60 bytes include the 8-byte signature and the 25-byte IHDR chunk, so the header
    // still parses and the damage is met later. The palette alone takes 600 bytes, so the
    // subtraction cannot wrap below zero.
    for (std::size_t i = 60; i < flipped.size() - 20; i += 7)
        flipped[i] ^= 0x5A;  // breaks chunk CRCs and data
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not_png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"signature_only", Bytes(whole.begin(), whole.begin() + 8)},
        {"truncated", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))},
        {"flipped", flipped},
    };
    for (const auto& c : cases) {
        const std::string path = temp_path(std::string("bad_") + c.name + ".png");
        write_file(path, c.bytes);
        auto read = authoring::read_png(path);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error().file, path) << c.name;
        EXPECT_FALSE(read.error().message.empty()) << c.name;
    }
}

TEST(Png, MissingFileIsAnError) {
    const std::string path = temp_path("missing.png");
    std::remove(path.c_str());
    auto read = authoring::read_png(path);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().text().rfind(path + ": ", 0), 0u) << read.error().text();
}

TEST(Png, WritingRejectsWhatCannotBeWritten) {
    const Indexed img = make_indexed(8, 8, 16);
    Bytes past_palette = img.pixels;
    // The palette has 16 entries, so 15 is the last valid index and 16 the first invalid one.
    past_palette[9] = 16;
    const std::vector<std::array<std::uint8_t, 3>> too_many(257, {0, 0, 0});
    const std::string path = temp_path("rejected.png");
    const std::string no_dir = temp_path("no_such_dir/x.png");
    struct Case {
        const char* name;
        std::string path;
        int width, height;
        const Bytes* pixels;
        const std::vector<std::array<std::uint8_t, 3>>* palette;
    };
    const Case cases[] = {
        {"index past palette", path, 8, 8, &past_palette, &img.palette},
        {"size mismatch", path, 8, 7, &img.pixels, &img.palette},
        {"zero width", path, 0, 8, &img.pixels, &img.palette},
        {"palette too big", path, 8, 8, &img.pixels, &too_many},
        {"unwritable", no_dir, 8, 8, &img.pixels, &img.palette},
    };
    for (const auto& c : cases) {
        // Removes leftovers of earlier cases or runs, so that a file found afterwards can only
        // come from this call.
        std::remove(c.path.c_str());
        auto written =
            authoring::write_png_indexed(c.path, c.width, c.height, *c.pixels, *c.palette);
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error().file, c.path) << c.name;
        EXPECT_TRUE(read_file(c.path).empty()) << c.name << ": a file was left behind";
    }
}

}  // namespace
