// Arbitrary bytes as a PNG file through the reader and, when it decodes, the picture
// conversion (fit, palette reduction, dither) that a project's picture goes through. The last
// byte of the input (after the image's end, where a PNG reader stops) picks the conversion's
// options, as a project's [picture] table would: bits 0-1 the fit (crop, pad, stretch, crop),
// bit 2 no dithering, bits 3-7 how many entries from 1 up are reserved, in steps of 8 (up to
// 248). Images above 2048 x 2048 pixels are only read: their conversion takes the same paths,
// with a time that grows with the pixel count (seconds under the sanitizers for the largest
// the reader takes, 2^25 pixels), which the time-out of one input would report as a hang.
#include <cstdint>
#include <vector>

#include "authoring/picture_import.hpp"
#include "authoring/png.hpp"
#include "fuzz/support.hpp"

namespace {

authoring::PictureOptions options_from(std::uint8_t b) {
    authoring::PictureOptions o;
    constexpr authoring::Fit fits[4] = {authoring::Fit::crop, authoring::Fit::pad,
                                        authoring::Fit::stretch, authoring::Fit::crop};
    o.fit = fits[b & 3];
    o.dither = b & 4 ? authoring::Dither::none : authoring::Dither::floyd_steinberg;
    for (int e = 1; e <= (b >> 3) * 8; ++e) o.reserved[std::size_t(e)] = true;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::vector<std::uint8_t> png = fuzz_support::with_png_crcs(bytes, size);
    const std::string path = fuzz_support::write_scratch("picture.png", png.data(), png.size());
    auto image = authoring::read_png(path);
    if (image.ok() && std::int64_t(image->width) * image->height <= 2048 * 2048) {
        (void)authoring::convert_picture(*image, path, options_from(size ? bytes[size - 1] : 0));
    }
    return 0;
}
