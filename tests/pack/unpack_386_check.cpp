// The 386 decoder (pack/unpack_386.s, assembled as 32-bit code) against the reference decoder,
// both in place at the margin the compressor's side computes: the same status, the same bytes
// written, nothing written outside the buffer. Over packed inputs of every kind and over
// corrupt ones (bytes changed, streams cut). Built and run by unpack_386_test.sh with -m32.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/pack.hpp"

extern "C" std::uint64_t pack_unpack_386(const std::uint8_t* packed, std::uint32_t packed_size,
                                         std::uint8_t* out, std::uint32_t capacity);

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t guard = 64;
int failures = 0;

std::uint32_t next_random(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// Both decoders on packed, in place with the packed bytes at the top of a buffer of
// capacity bytes, between guard bytes that neither may touch.
void compare(const char* name, const Bytes& packed, std::uint32_t capacity) {
    if (capacity < packed.size()) capacity = std::uint32_t(packed.size());
    Bytes run[2];
    pack::Unpacked result[2];
    for (int which = 0; which < 2; ++which) {
        Bytes& b = run[which];
        b.assign(guard + capacity + guard, 0xA5);
        std::uint8_t* out = b.data() + guard;
        std::uint8_t* top = out + capacity - packed.size();
        std::memcpy(top, packed.data(), packed.size());
        if (which == 0) {
            result[0] = pack::unpack(top, std::uint32_t(packed.size()), out, capacity);
        } else {
            const std::uint64_t r =
                pack_unpack_386(top, std::uint32_t(packed.size()), out, capacity);
            result[1] = {pack::Status(std::uint8_t(r)), std::uint32_t(r >> 32)};
        }
        for (std::size_t i = 0; i < guard; ++i) {
            if (b[i] != 0xA5 || b[guard + capacity + i] != 0xA5) {
                std::printf("%s: %s wrote outside the buffer\n", name, which ? "386" : "reference");
                ++failures;
                return;
            }
        }
    }
    const bool same_bytes =
        std::memcmp(run[0].data() + guard, run[1].data() + guard, result[0].size) == 0;
    if (result[0].status != result[1].status || result[0].size != result[1].size ||
        (result[0].status == pack::Status::ok && !same_bytes)) {
        std::printf("%s: reference %s, %u bytes; 386 %s, %u bytes%s\n", name,
                    pack::status_text(result[0].status), result[0].size,
                    pack::status_text(result[1].status), result[1].size,
                    same_bytes ? "" : ", other bytes");
        ++failures;
    }
}

Bytes read_file(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), {});
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Bytes> inputs;
    for (int i = 1; i < argc; ++i) inputs.push_back(read_file(argv[i]));
    std::uint32_t seed = 1;
    Bytes random(70000);
    for (auto& x : random) x = std::uint8_t(next_random(seed));
    inputs.push_back(random);
    inputs.push_back(Bytes(100000, 0));
    inputs.push_back({});
    inputs.push_back({42});
    Bytes periods;
    for (int i = 0; i < 3000; ++i) periods.push_back(std::uint8_t(i % (1 + i / 1000)));
    inputs.push_back(periods);

    for (const Bytes& input : inputs) {
        const Bytes packed = pack::compress(input);
        const auto margin = pack::in_place_margin(packed, std::uint32_t(input.size()));
        if (!margin) {
            std::printf("no margin for a packed input of %zu bytes\n", input.size());
            ++failures;
            continue;
        }
        const std::uint32_t capacity = std::uint32_t(input.size()) + *margin;
        const std::string name = "input of " + std::to_string(input.size()) + " bytes";
        compare(name.c_str(), packed, capacity);
        if (*margin > 0) compare((name + ", margin one short").c_str(), packed, capacity - 1);
        // Corrupt copies: a byte changed, the stream cut, a byte added.
        for (int k = 0; k < 300 && !packed.empty(); ++k) {
            Bytes bad = packed;
            const std::uint32_t at = next_random(seed) % bad.size();
            switch (k % 3) {
                case 0:
                    bad[at] = std::uint8_t(next_random(seed));
                    break;
                case 1:
                    bad.resize(at);
                    break;
                case 2:
                    bad.insert(bad.begin() + at, std::uint8_t(next_random(seed)));
                    break;
            }
            compare((name + ", corrupt " + std::to_string(k)).c_str(), bad, capacity);
        }
    }
    // Packed bytes outside the buffer: the 386 decoder runs in place only.
    {
        Bytes out(16);
        const Bytes packed = pack::compress(Bytes{1, 2, 3});
        const std::uint64_t r =
            pack_unpack_386(packed.data(), std::uint32_t(packed.size()), out.data(), 16);
        if (pack::Status(std::uint8_t(r)) != pack::Status::overlap) {
            std::printf("packed bytes outside the buffer were not refused\n");
            ++failures;
        }
    }
    std::printf("%d inputs, %d failures\n", int(inputs.size()), failures);
    return failures ? 1 : 0;
}
