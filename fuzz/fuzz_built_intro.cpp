// Arbitrary bytes as a built intro (a native or DOS program with the data set behind its
// marker): the marker search, the data set read behind it, and the patch that `marquee build`
// makes. A patched program reads back as the data set it was given and keeps its size. (The
// INPUT path that tells a built intro from an image is fuzz_image's.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "targets/program.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> program(bytes, bytes + size);
    auto data = targets::read_program(program, "fuzz");
    if (!data) return 0;
    // A data set unlike the one read: its first and last bytes changed.
    intro::IntroData& other = *data.value();
    auto* raw = reinterpret_cast<std::uint8_t*>(&other);
    raw[0] ^= 0xFF;
    raw[intro::intro_data_size - 1] ^= 0xFF;
    if (!targets::patch_program(program, other, "fuzz")) std::abort();
    auto back = targets::read_program(program, "fuzz");
    if (!back || std::memcmp(back.value().get(), raw, intro::intro_data_size) != 0) std::abort();
    if (program.size() != size) std::abort();
    return 0;
}
