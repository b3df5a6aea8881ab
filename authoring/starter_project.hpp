// The example project that `marquee new` writes: intro.toml, the scroll text, a tune, and a
// picture made here so that the first build shows what the picture importer does.
#pragma once

#include <cstdint>
#include <vector>

namespace authoring {

struct StarterFile {
    const char* name;  // relative to the project folder
    const char* text;
};

// intro.toml, scroll_text.txt and tune.mml.
const std::vector<StarterFile>& starter_files();

// picture.png's pixels: true colour, 3 bytes a pixel, rows top to bottom.
struct StarterPicture {
    int width = 640;
    int height = 480;
    std::vector<std::uint8_t> rgb;
};
StarterPicture starter_picture();

}  // namespace authoring
