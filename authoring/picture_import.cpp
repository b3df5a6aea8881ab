#include "authoring/picture_import.hpp"

#include <cstring>

#include "authoring/png.hpp"

namespace authoring {

Result<intro::Picture> import_indexed_picture(const std::string& path) {
    auto image = read_png(path);
    if (!image) return image.error();
    const Image& im = image.value();
    if (!im.indexed) return Error{path, 0, 0, "the picture must be an indexed (palette) PNG"};
    if (im.width != intro::picture_width || im.height != intro::picture_height) {
        return Error{path, 0, 0,
                     "the picture must be 320x200, not " + std::to_string(im.width) + "x" +
                         std::to_string(im.height)};
    }
    intro::Picture p{};
    for (std::size_t i = 0; i < im.palette.size() && i < 256; ++i) {
        for (int c = 0; c < 3; ++c) p.palette[i * 3 + std::size_t(c)] = to_dac(im.palette[i][std::size_t(c)]);
    }
    for (std::size_t i = 0; i < im.pixels.size(); ++i) {
        if (im.pixels[i] >= im.palette.size()) {
            return Error{path, 0, 0, "pixel " + std::to_string(i % 320) + "," +
                                         std::to_string(i / 320) + " uses a colour past the palette"};
        }
    }
    std::memcpy(p.pixels.data(), im.pixels.data(), p.pixels.size());
    return p;
}

}  // namespace authoring
