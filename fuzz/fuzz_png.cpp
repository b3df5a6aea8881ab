// Arbitrary bytes as a PNG file through the reader and, when it decodes, the picture
// conversion (fit, palette reduction, dither) that a project's picture goes through. Images
// above 2048 x 2048 pixels are only read: their conversion takes the same paths, with a time
// that grows with the pixel count (seconds under the sanitizers for the largest the reader
// takes, 2^25 pixels), which the time-out of one input would report as a hang.
#include <cstdint>
#include <vector>

#include "authoring/picture_import.hpp"
#include "authoring/png.hpp"
#include "fuzz/support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::vector<std::uint8_t> png = fuzz_support::with_png_crcs(bytes, size);
    const std::string path = fuzz_support::write_scratch("picture.png", png.data(), png.size());
    auto image = authoring::read_png(path);
    if (image.ok() && std::int64_t(image->width) * image->height <= 2048 * 2048) {
        (void)authoring::convert_picture(*image, path, authoring::PictureOptions{});
    }
    return 0;
}
