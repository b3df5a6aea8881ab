// The exit line as a viewer reads it: `marquee render` of a project, of the programs built from
// it and of its image, the final text screen's row 0 read back glyph by glyph from the last
// PNG frame.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/virtual/rom_fonts.hpp"
#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

class ExitLine : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("marquee-exit-line-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    test_support::Outcome run(const std::string& args) const {
        return test_support::run_command(test_support::marquee_program() + " " + args);
    }

    // Row 0 of the screen that `input` ends on, as code page 437 codes.
    std::string final_row(const fs::path& input) const {
        const fs::path frames = dir / ("frames-" + input.filename().string());
        const auto o =
            run("render " + input.string() + " --key-at 0.5 --seconds 60 --every 100000 " +
                "--frames " + frames.string() + " -q");
        EXPECT_EQ(o.code, 0) << o.out;
        fs::path last;
        for (const auto& e : fs::directory_iterator(frames))
            if (last.empty() || e.path().filename() > last.filename()) last = e.path();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint8_t> rgb;
        if (last.empty() || !png_image_begin_read_from_file(&image, last.c_str())) return {};
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
        if (image.width != 720 || image.height != 400) return "not a text screen";
        // Each of the 80 cells, 9 pixels wide: its first 8 columns against every glyph of the
        // 8x16 ROM font, the printable ASCII first; where none matches, the scan lines above a
        // cursor (0..12) alone.
        std::string row;
        for (int cell = 0; cell < 80; ++cell) {
            const auto shows = [&](int code, int lines) {
                for (int y = 0; y < lines; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        const std::size_t at =
                            (std::size_t(y) * 720 + std::size_t(cell * 9 + x)) * 3;
                        const bool lit = rgb[at] | rgb[at + 1] | rgb[at + 2];
                        const bool set =
                            (vpc::rom_font_8x16[std::size_t(code) * 16 + std::size_t(y)] >>
                             (7 - x)) &
                            1;
                        if (lit != set) return false;
                    }
                }
                return true;
            };
            int found = -1;
            for (const int lines : {16, 13}) {
                for (int code = 32; code < 127 && found < 0; ++code)
                    if (shows(code, lines)) found = code;
                for (int code = 1; code < 256 && found < 0; ++code)
                    if (shows(code, lines)) found = code;
            }
            row += found < 0 ? '\0' : char(found);
        }
        return row;
    }

    fs::path dir;
};

std::string padded(const std::string& line) {
    return line + std::string(80 - line.size(), ' ');
}

// The project's own line in the project and every program built from it; the shipped line in
// a project without the setting, and in an image, which has no exit line.
TEST_F(ExitLine, RenderShowsTheLineOfTheProjectAndOfEachBuiltProgram) {
    const std::string ours =
        padded("Made with marquee - make your own intro: marquee new my-intro");
    // "Visit the shop ☺ café" in code page 437.
    const std::string theirs = padded("Visit the shop \x01 caf\x82");
    ASSERT_EQ(run("new " + (dir / "plain").string()).code, 0);
    fs::copy(dir / "plain", dir / "own", fs::copy_options::recursive);
    const fs::path toml = dir / "own" / "intro.toml";
    std::string text;
    {
        std::ifstream in(toml, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = text.find("[text]\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 7, "exit_line = \"Visit the shop \xe2\x98\xba caf\xc3\xa9\"\n");
    std::ofstream(toml, std::ios::binary) << text;

    const struct {
        const char* project;
        const char* output;  // empty: the project itself
        const std::string& line;
    } cases[] = {
        {"own", "", theirs},          {"own", "own-linux", theirs}, {"own", "OWN.EXE", theirs},
        {"own", "own.mqi", ours},     {"plain", "", ours},          {"plain", "plain-linux", ours},
        {"plain", "PLAIN.EXE", ours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " " + c.output);
        fs::path input = dir / c.project;
        // The DOS program is built only where its compiler is installed.
        if (fs::path(c.output).extension() == ".EXE" &&
            !fs::exists(fs::path(MARQUEE_BINARY_DIR) / "app" / "dosintro.exe")) {
            std::printf("no DOS program built here: %s left out\n", c.output);
            continue;
        }
        if (*c.output) {
            input = dir / c.output;
            const auto built =
                run("build -q " + (dir / c.project).string() + " -o " + input.string());
            ASSERT_EQ(built.code, 0) << built.out;
        }
        EXPECT_EQ(final_row(input), c.line);
    }
}

}  // namespace
