// Arbitrary bytes as a PNG glyph sheet (16 x 16 cells) imported as a bank font.
#include <cstdint>
#include <vector>

#include "authoring/font_import.hpp"
#include "fuzz/support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::vector<std::uint8_t> png = fuzz_support::with_png_crcs(bytes, size);
    const std::string path = fuzz_support::write_scratch("sheet.png", png.data(), png.size());
    (void)authoring::import_font(path);
    return 0;
}
