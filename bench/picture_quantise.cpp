// For bench/picture_quality.sh: `picture_quantise ours IN OUT [none]` converts a PNG as the
// picture import does (default options, or without dither) and writes what the screen shows
// as an RGB PNG; `picture_quantise dac IN OUT` brings a PNG's colours to the DAC's 6 bits and
// back, as the screen would show another quantiser's palette.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/picture_import.hpp"
#include "authoring/png.hpp"
#include "machine/virtual/dac.hpp"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "picture_quantise: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return fail("usage: picture_quantise ours|dac IN OUT [none]");
    const std::string mode = argv[1], in = argv[2], out = argv[3];
    auto image = authoring::read_png(in);
    if (!image) return fail(image.error().text());
    const authoring::Image& im = image.value();
    std::vector<std::uint8_t> rgb;
    if (mode == "ours") {
        authoring::PictureOptions options;
        if (argc > 4 && std::strcmp(argv[4], "none") == 0) options.dither = authoring::Dither::none;
        auto converted = authoring::convert_picture(im, in, options);
        if (!converted) return fail(converted.error().text());
        const intro::Picture& p = converted.value().picture;
        for (const std::uint8_t index : p.pixels)
            for (int k = 0; k < 3; ++k)
                rgb.push_back(vpc::dac_to_8bit(p.palette[std::size_t(index) * 3 + std::size_t(k)]));
        auto written =
            authoring::write_png_rgb(out, intro::picture_width, intro::picture_height, rgb);
        if (!written) return fail(written.error().text());
        return 0;
    }
    if (mode != "dac") return fail("unknown mode " + mode);
    const std::size_t n = std::size_t(im.width) * std::size_t(im.height);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint8_t v = im.indexed ? im.palette[im.pixels[i]][std::size_t(k)]
                                              : im.rgb[i * 3 + std::size_t(k)];
            rgb.push_back(vpc::dac_to_8bit(vpc::dac_from_8bit(v)));
        }
    }
    auto written = authoring::write_png_rgb(out, im.width, im.height, rgb);
    if (!written) return fail(written.error().text());
    return 0;
}
