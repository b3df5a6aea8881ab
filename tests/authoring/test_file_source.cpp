// Every file a project names comes through one file source: a FIFO, a device or an oversized
// file under any file-naming key of intro.toml is refused at once with an error naming it; a
// gzip font is inflated from memory under the same cap; the named byte arrays of the browser
// load a project as the file system does; and the conversion of a PNG's samples gives what
// libpng's own transforms give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "authoring/gzip.hpp"
#include "authoring/png.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "tests/authoring/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using testing_project::write;

// The keys that name files, each with a value that sends it down one reader.
struct Key {
    const char* table;  // the TOML that sets it, with NAME for the file name
    const char* name;
};
const Key keys[] = {
    {"[picture]\nfile = \"NAME\"\n[text]\nfile = \"scroll_text.txt\"\n", "p.png"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"NAME\"\n", "t.txt"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[song]\nfile = "
     "\"NAME\"\n",
     "s.mml"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[song]\nfile = "
     "\"NAME\"\n",
     "s.mid"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[fonts]\nfont3 = "
     "\"NAME\"\n",
     "f.psf"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[fonts]\nfont4 = "
     "\"NAME\"\n",
     "f.psf.gz"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[fonts]\nfont5 = "
     "\"NAME\"\n",
     "f.bdf"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[fonts]\nfont6 = "
     "\"NAME\"\n",
     "sheet.png"},
    {"[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n[fonts]\nfont7 = "
     "\"NAME\"\n",
     "f.bin"},
};

std::string with_name(std::string toml, const std::string& name) {
    toml.replace(toml.find("NAME"), 4, name);
    return toml;
}

class FileSource : public testing_project::ProjectDir {
  protected:
    // The one error of loading the project with `key` naming `file`, which must name it.
    std::string only_error(const Key& key, const fs::path& file) {
        write(dir / "intro.toml", with_name(key.table, file.filename().string()));
        const auto p = authoring::load_project(dir.string());
        std::string found;
        for (const auto& d : p.diagnostics) {
            if (d.severity != authoring::Severity::error) continue;
            EXPECT_EQ(d.where.file, file.string()) << d.text();
            found = d.where.message;
        }
        return found;
    }
};

TEST_F(FileSource, EveryFileNamingKeyRefusesAFifoADeviceAndAnOversizedFile) {
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        const fs::path file = dir / key.name;
        // A FIFO with no writer: waiting on it would hang the load for ever.
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        EXPECT_NE(only_error(key, file).find("is a FIFO"), std::string::npos);
        fs::remove(file);
        // A link to an endless device.
        fs::create_symlink("/dev/zero", file);
        EXPECT_NE(only_error(key, file).find("is a character device"), std::string::npos);
        fs::remove(file);
        // A file past the cap (sparse: no disk is used), refused before it is read.
        {
            const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t(authoring::max_file_bytes) + 1), 0);
            ::close(fd);
        }
        EXPECT_NE(only_error(key, file).find("file is larger than 64 MiB"), std::string::npos);
        fs::remove(file);
    }
}

// A file that looks regular but waits for data (the kernel log /proc/kmsg, readable by root,
// where a read takes messages away, so no test reads it) must fail at once instead of
// hanging a load: regular files are read non-blocking, pipes blocking as they fill.
TEST_F(FileSource, RegularFilesAreReadWithoutWaiting) {
    auto fd = files::open_input((dir / "scroll_text.txt").string());
    ASSERT_TRUE(fd.ok());
    EXPECT_NE(::fcntl(fd.value(), F_GETFL) & O_NONBLOCK, 0);
    ::close(fd.value());
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto pipe = files::open_input("/dev/fd/" + std::to_string(ends[0]), files::Pipes::accept);
    ASSERT_TRUE(pipe.ok()) << pipe.error().text();
    EXPECT_EQ(::fcntl(pipe.value(), F_GETFL) & O_NONBLOCK, 0);
    ::close(pipe.value());
    ::close(ends[0]);
    ::close(ends[1]);
}

// The gzip stream of `plain`, one member.
std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& plain) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(plain.size())) + 64);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Gunzip, InflatesFromMemoryUnderTheCapAndNamesWhatIsWrong) {
    std::vector<std::uint8_t> plain(100000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = std::uint8_t(i * 7 / 3);
    const auto packed = gzip(plain);
    auto back = authoring::gunzip(packed, plain.size(), "f.gz");
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back.value(), plain);
    // Two members read as one file, as gzip itself reads them.
    auto twice = packed;
    twice.insert(twice.end(), packed.begin(), packed.end());
    auto both = authoring::gunzip(twice, 2 * plain.size(), "f.gz");
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.value().size(), 2 * plain.size());

    const auto over = authoring::gunzip(packed, plain.size() - 1, "f.gz");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().text(), "f.gz: inflated, the file is larger than 0 MiB");
    const auto cut = authoring::gunzip(std::span(packed).first(packed.size() / 2), 1 << 20, "f.gz");
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, "cannot read: compressed data truncated");
    auto bad = packed;
    bad[12] ^= 0xFF;
    EXPECT_FALSE(authoring::gunzip(bad, 1 << 20, "f.gz").ok());
}

TEST_F(FileSource, AFontThatInflatesPastTheCapIsRefused) {
    // 65 MiB of zeros, about 65 KB packed: a bomb, stopped at the cap of a file.
    const auto bomb = gzip(std::vector<std::uint8_t>(authoring::max_file_bytes + (1 << 20)));
    write(dir / "f.psf.gz", std::string(bomb.begin(), bomb.end()));
    EXPECT_EQ(only_error(keys[5], dir / "f.psf.gz"), "inflated, the file is larger than 64 MiB");
}

// The project's files as named byte arrays: the same findings, notes and data set as from the
// file system, and a missing file is reported at the line that names it.
TEST_F(FileSource, NamedFilesLoadAProjectAsTheFileSystemDoes) {
    write(dir / "intro.toml",
          "[picture]\nfile = \"picture.png\"\n[text]\nfile = \"sub/../scroll_text.txt\"\n"
          "[song]\nfile = \"../tune.mml\"\n[fonts]\nfont3 = \"gone.bdf\"\n");
    write(root / "tune.mml", "T120 L4 C D E F G\n");
    fs::create_directory(dir / "sub");
    files::NamedFiles named;
    for (const char* name : {"intro.toml", "picture.png", "scroll_text.txt"})
        named.add(name, *authoring::read_file_bytes((dir / name).string()));
    named.add("../tune.mml", *authoring::read_file_bytes((root / "tune.mml").string()));

    fs::current_path(dir);
    const auto native = authoring::load_project("intro.toml");
    const auto browser = authoring::load_project("intro.toml", named);
    ASSERT_FALSE(native.diagnostics.empty());
    ASSERT_EQ(browser.diagnostics.size(), native.diagnostics.size());
    for (std::size_t i = 0; i < native.diagnostics.size(); ++i)
        EXPECT_EQ(browser.diagnostics[i].text(), native.diagnostics[i].text());
    EXPECT_EQ(native.diagnostics[0].text(),
              "intro.toml:8:9: error: \"fonts.font3\" names \"gone.bdf\", and there is no such "
              "file (gone.bdf)");
    EXPECT_EQ(browser.notes, native.notes);
    ASSERT_TRUE(native.data && browser.data);
    EXPECT_EQ(std::memcmp(native.data.get(), browser.data.get(), intro::intro_data_size), 0);

    // A folder is no file, and nothing else is there.
    EXPECT_TRUE(named.is_folder(".") && named.exists("."));
    EXPECT_FALSE(named.exists("sub"));
    EXPECT_EQ(named.read("..", 100).error().message, "is a folder, not a regular file");
    EXPECT_EQ(named.read("picture.png", 10).error().message, "file is larger than 10 bytes");
    EXPECT_EQ(authoring::load_project("intro.toml", files::NamedFiles{}).diagnostics[0].text(),
              "intro.toml: error: no such file; a project is a folder with an intro.toml");
}

// libpng with the transforms the reader used before its samples came through
// image_from_samples: the reference for every colour type and depth.
authoring::Image libpng_reference(const std::vector<std::uint8_t>& file) {
    authoring::Image img;
    struct Reader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 8;
    } reader{&file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        std::memcpy(out, r->bytes->data() + r->at, n);
        r->at += n;
    });
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    img.width = int(png_get_image_width(png, info));
    img.height = int(png_get_image_height(png, info));
    img.indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (img.indexed) {
        png_set_packing(png);
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t row = png_get_rowbytes(png, info);
    std::vector<std::uint8_t> buffer(row * std::size_t(img.height));
    std::vector<png_bytep> rows;
    for (int y = 0; y < img.height; ++y) rows.push_back(buffer.data() + row * std::size_t(y));
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    if (img.indexed) {
        img.pixels = buffer;
        return img;
    }
    for (std::size_t i = 0; i < buffer.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            img.rgb.push_back(
                std::uint8_t((buffer[i + std::size_t(k)] * buffer[i + 3] + 127) / 255));
    return img;
}

// A PNG of random samples of a colour type and depth, interlaced or not, with a transparent
// colour (one that occurs in the image) where the type takes one.
std::vector<std::uint8_t> random_png(int type, int depth, bool interlaced, std::mt19937& rng) {
    const int w = 13, h = 7;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const int max = (1 << depth) - 1;
    std::vector<std::vector<std::uint16_t>> pixels(std::size_t(w * h));
    for (auto& p : pixels)
        for (int c = 0; c < channels; ++c) p.push_back(std::uint16_t(rng() % unsigned(max + 1)));
    png_color palette[16];
    if (type == 3) {
        for (auto& c : palette) c = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
        png_set_PLTE(png, info, palette, 1 << std::min(depth, 4));
        for (auto& p : pixels) p[0] = std::uint16_t(p[0] % (1u << std::min(depth, 4)));
    }
    png_color_16 trans{};
    if (type == 0 || type == 2) {
        trans.gray = trans.red = pixels[3][0];
        if (type == 2) trans.green = pixels[3][1], trans.blue = pixels[3][2];
        png_set_tRNS(png, info, nullptr, 0, &trans);
    }
    png_write_info(png, info);
    // Packed rows, as PNG stores them (16-bit samples big-endian).
    const std::size_t row_bytes = (std::size_t(w) * std::size_t(channels * depth) + 7) / 8;
    const std::vector<std::uint8_t> blank(row_bytes);
    std::vector<std::vector<std::uint8_t>> rows(std::size_t(h), blank);
    for (int y = 0; y < h; ++y) {
        std::size_t bit = 0;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c, bit += std::size_t(depth)) {
                const unsigned v = pixels[std::size_t(y * w + x)][std::size_t(c)];
                auto& r = rows[std::size_t(y)];
                if (depth == 16) {
                    r[bit / 8] = std::uint8_t(v >> 8), r[bit / 8 + 1] = std::uint8_t(v);
                } else {
                    r[bit / 8] |= std::uint8_t(v << (8 - depth - int(bit % 8)));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(PngSamples, EveryColourTypeAndDepthConvertsAsLibpngsTransformsDo) {
    struct Type {
        int type;
        std::vector<int> depths;
    };
    const Type types[] = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    std::mt19937 rng(7);
    for (const Type& t : types) {
        for (int depth : t.depths) {
            for (bool interlaced : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(t.type) + " depth " + std::to_string(depth) +
                             (interlaced ? " interlaced" : ""));
                const auto file = random_png(t.type, depth, interlaced, rng);
                const authoring::Image want = libpng_reference(file);
                auto got = authoring::decode_png(file, "x.png");
                ASSERT_TRUE(got.ok()) << got.error().text();
                EXPECT_EQ(got->width, want.width);
                EXPECT_EQ(got->indexed, want.indexed);
                EXPECT_EQ(got->pixels, want.pixels);
                EXPECT_EQ(got->rgb, want.rgb);
            }
        }
    }
}

}  // namespace
