// Arbitrary bytes as a data set image (.mqi): read from memory, from a file, and as the INPUT
// of render and play (which tells an image from a built intro by its bytes). A read that
// succeeds gives the record behind the magic, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/input.hpp"
#include "fuzz/support.hpp"
#include "intro/image_file.hpp"
#include "targets/image_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    auto image = targets::image_from_bytes("fuzz.mqi", bytes, size);
    if (image && std::memcmp(image.value().get(), bytes + targets::image_magic.size(),
                             intro::intro_data_size) != 0)
        std::abort();
    const std::string path = fuzz_support::write_scratch("image.mqi", bytes, size);
    auto read = intro::read_image(path);
    if (read.ok() != image.ok()) std::abort();
    (void)app::load_input(path);
    return 0;
}
