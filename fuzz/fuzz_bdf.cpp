// Arbitrary text as a BDF font.
#include <cstdint>
#include <string_view>

#include "authoring/font_import.hpp"

// Feeds the raw bytes, zeros included, to the parser and ignores whether it accepts them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    (void)authoring::parse_bdf(text, "fuzz.bdf");
    return 0;
}
