// Arbitrary bytes as a PSF font file (plain or gzip-compressed), read as a bank font would be.
#include <cstdint>

#include "authoring/font_import.hpp"
#include "authoring/psf.hpp"
#include "fuzz/support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    (void)authoring::parse_psf(std::span<const std::uint8_t>(bytes, size), "fuzz.psf");
    const std::string path = fuzz_support::write_scratch("font.psf", bytes, size);
    (void)authoring::import_font(path);
    return 0;
}
