// marquee_pack_program IN OUT: the build step that packs a freshly linked DOS program's near
// part (targets::pack_near_part), before its description is appended.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "targets/program.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: marquee_pack_program IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto packed = targets::pack_near_part(bytes, argv[1]);
    if (!packed) {
        std::fprintf(stderr, "marquee_pack_program: %s\n", packed.error().text().c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed->data()), std::streamsize(packed->size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "marquee_pack_program: %s: cannot write\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
