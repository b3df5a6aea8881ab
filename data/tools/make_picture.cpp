// make_picture: draws the intro's title picture and writes it as an indexed PNG.
//
//   make_picture --out data/picture.png [--preview view.png] [--force]
//
// Palette entries are 6-bit DAC values widened to 8 bits by round(v * 255 / 63), so reading
// them back with round(v * 63 / 255) is exact. The picture is checked before it is written
// (size, 140 colours, entry 0 black, entry 255 unused, a dark text window); --force writes it
// even if the check fails. --preview also writes a copy scaled to 960x720, the shape a 4:3
// display gives it, for looking at.
#include <fmt/core.h>

#include <CLI/CLI.hpp>

#include "authoring/png.hpp"
#include "picture.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Draws marquee's title picture"};
    std::string out;
    std::string preview;
    bool force = false;
    app.add_option("--out", out, "the PNG to write")->required();
    app.add_option("--preview", preview, "also write a 960x720 copy for viewing");
    app.add_flag("--force", force, "write the picture even if it fails the check");
    CLI11_PARSE(app, argc, argv);

    const tools::Picture picture = tools::draw_picture();
    const auto problems = tools::check_picture(picture);
    for (const auto& p : problems) fmt::print(stderr, "{}: {}\n", out, p);

    std::vector<std::array<std::uint8_t, 3>> palette;
    for (const auto& e : picture.palette)
        palette.push_back({tools::to_8bit(e[0]), tools::to_8bit(e[1]), tools::to_8bit(e[2])});

    if (!preview.empty()) {
        constexpr int pw = 960, ph = 720;
        std::vector<std::uint8_t> scaled(std::size_t(pw) * ph);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                scaled[std::size_t(y) * pw + x] =
                    picture.pixels[std::size_t(y * tools::Picture::kHeight / ph) *
                                       tools::Picture::kWidth +
                                   x * tools::Picture::kWidth / pw];
        auto written = authoring::write_png_indexed(preview, pw, ph, scaled, palette);
        if (!written) fmt::print(stderr, "{}\n", written.error().text());
    }
    if (!problems.empty() && !force) return 1;
    auto written = authoring::write_png_indexed(out, tools::Picture::kWidth,
                                                tools::Picture::kHeight, picture.pixels, palette);
    if (!written) {
        fmt::print(stderr, "{}\n", written.error().text());
        return 2;
    }
    fmt::print("{}: {}x{}, {} colours\n", out, tools::Picture::kWidth, tools::Picture::kHeight,
               tools::kColours);
    return problems.empty() ? 0 : 1;
}
