// preview_make_project DIR: a project for the reload test. The picture is black, the text
// (300 spaces) runs in white through the whole screen width at 8 pixels a pass, and the
// frame loop starts at once (text effect 0, picture effect 0): whatever lights the band
// area of the window is the scroll text.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/png.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_make_project DIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "intro.toml") << R"([picture]
file = "picture.png"
[[picture.colours]]
first = 15
from = [63, 63, 63]
[text]
file = "scroll_text.txt"
[effects]
text = 0
picture_in = 0
[scroller]
speed = 8
band_y = 80
band_top = 70
band_bottom = 100
window_left = 0
window_right = 320
masks = []
[scroller.colour_map]
colour = 15
)";
    std::ofstream(dir / "scroll_text.txt") << std::string(300, ' ') << "\n";
    const std::vector<std::uint8_t> pixels(320 * 200, 0);
    const std::vector<std::array<std::uint8_t, 3>> palette(16, {0, 0, 0});
    auto r =
        authoring::write_png_indexed((dir / "picture.png").string(), 320, 200, pixels, palette);
    if (!r) {
        std::fprintf(stderr, "%s\n", r.error().text().c_str());
        return 1;
    }
    return 0;
}
