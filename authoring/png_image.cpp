// What every PNG decoder shares: the file read through the project's file source, and the
// conversion of its samples to the picture the importers take.
#include "authoring/png.hpp"
#include "authoring/text_import.hpp"

namespace authoring {
namespace {

int channels_of(int colour_type) {
    switch (colour_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

Image image_from_samples(const PngSamples& s) {
    Image img;
    img.width = s.width;
    img.height = s.height;
    const std::size_t pixels = std::size_t(s.width) * std::size_t(s.height);
    if (s.colour_type == 3) {
        img.indexed = true;
        img.palette = s.palette;
        img.pixels.assign(s.samples.begin(), s.samples.begin() + std::ptrdiff_t(pixels));
        return img;
    }
    const int channels = channels_of(s.colour_type);
    const bool wide = s.depth == 16;
    // A sample at full depth, and brought to 8 bits as the expansion of low-bit grey (bit
    // replication) and the stripping of 16-bit samples (the high byte) make it.
    auto raw = [&](std::size_t i) -> unsigned {
        return wide ? unsigned(s.samples[2 * i]) << 8 | s.samples[2 * i + 1] : s.samples[i];
    };
    const unsigned scale = s.depth < 8 ? 255u / ((1u << s.depth) - 1u) : 1u;
    auto eight = [&](std::size_t i) -> unsigned {
        return wide ? s.samples[2 * i] : s.samples[i] * scale;
    };
    img.rgb.resize(pixels * 3);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t at = p * std::size_t(channels);
        const int colours = channels >= 3 ? 3 : 1;
        unsigned alpha = 255;
        if (channels == 2 || channels == 4) {
            alpha = eight(at + std::size_t(colours));
        } else if (!s.transparent.empty()) {
            bool match = true;
            for (int k = 0; k < colours; ++k)
                match = match && raw(at + std::size_t(k)) == s.transparent[std::size_t(k)];
            if (match) alpha = 0;
        }
        for (int k = 0; k < 3; ++k) {
            const unsigned c = eight(at + std::size_t(colours == 3 ? k : 0));
            // c * a / 255, rounded.
            img.rgb[p * 3 + std::size_t(k)] = std::uint8_t((c * alpha + 127) / 255);
        }
    }
    return img;
}

Result<Image> read_png(const std::string& path, const files::Source& source) {
    auto bytes = read_file_bytes(path, source);
    if (!bytes) return bytes.error();
    return decode_png(bytes.value(), path);
}

}  // namespace authoring
