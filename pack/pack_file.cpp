// pack_file IN OUT: writes IN's bytes in the packed form to OUT and prints "SIZE PACKED_SIZE
// MARGIN" (the in-place margin). For the bench scripts and the DOS timing program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "pack/pack.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pack_file IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    const std::vector<std::uint8_t> packed = pack::compress(data);
    const auto margin = pack::in_place_margin(packed, std::uint32_t(data.size()));
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    out.close();
    if (!out || !margin) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    std::printf("%zu %zu %u\n", data.size(), packed.size(), *margin);
    return 0;
}
