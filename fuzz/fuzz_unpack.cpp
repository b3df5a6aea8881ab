// Arbitrary bytes as packed data: unpacked into a buffer of 64 KiB (larger outputs are refused
// as overruns), and where that succeeds, in place at the margin that
// in_place_margin gives, which must give the same bytes. Then the bytes themselves packed and
// unpacked again, which must give them back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pack/pack.hpp"
#include "pack/unpack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::uint32_t n = std::uint32_t(size);
    const std::uint32_t capacity = 1 << 16;
    std::vector<std::uint8_t> out(capacity);
    const pack::Unpacked u = pack::unpack(bytes, n, out.data(), capacity);
    if (u.size > capacity) std::abort();
    if (u.status == pack::Status::ok) {
        const std::span<const std::uint8_t> packed(bytes, size);
        const auto margin = pack::in_place_margin(packed, u.size);
        if (!margin) std::abort();
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(u.size + *margin, size));
        std::uint8_t* top = buffer.data() + buffer.size() - size;
        std::memcpy(top, bytes, size);
        const pack::Unpacked v = pack::unpack(top, n, buffer.data(), std::uint32_t(buffer.size()));
        if (v.status != pack::Status::ok || v.size != u.size ||
            std::memcmp(buffer.data(), out.data(), u.size) != 0)
            std::abort();
    }
    const std::vector<std::uint8_t> packed = pack::compress(std::span(bytes, size));
    std::vector<std::uint8_t> back(size + 1);
    const pack::Unpacked w =
        pack::unpack(packed.data(), std::uint32_t(packed.size()), back.data(), n + 1);
    if (w.status != pack::Status::ok || w.size != n || std::memcmp(back.data(), bytes, size) != 0)
        std::abort();
    return 0;
}
