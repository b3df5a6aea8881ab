// marquee_pack_image IN.mqi OUT: the data set of an image in the packed form that the DOS
// program stores (targets::packed_image), for the DOS program's link.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "targets/image_bytes.hpp"
#include "targets/program.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: marquee_pack_image IN.mqi OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto data = targets::image_from_bytes(argv[1], bytes.data(), bytes.size());
    if (!data) {
        std::fprintf(stderr, "marquee_pack_image: %s\n", data.error().text().c_str());
        return 1;
    }
    const std::vector<std::uint8_t> store = targets::packed_image(*data.value());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(store.data()), std::streamsize(store.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "marquee_pack_image: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
