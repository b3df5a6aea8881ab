// The 386 decoder (pack/unpack_386.s) for the DOS program's start-up: pack::unpack's results
// where the packed bytes lie inside the output's buffer (as pack::in_place_margin places
// them), in fewer instructions. Anything else is refused as pack::Status::overlap. It may read
// up to 5 bytes past the end of corrupt packed data; it writes only inside the buffer and its
// own tables (one call at a time); the buffer must lie above the address space's first 512
// bytes.
#pragma once

#include <cstdint>

#include "pack/unpack.hpp"

// The status in the low 32 bits, the bytes written in the high 32 bits.
extern "C" std::uint64_t pack_unpack_386(const std::uint8_t* packed, std::uint32_t packed_size,
                                         std::uint8_t* out, std::uint32_t capacity);

namespace pack {

inline Unpacked unpack_386(const std::uint8_t* packed, std::uint32_t packed_size, std::uint8_t* out,
                           std::uint32_t capacity) {
    const std::uint64_t r = pack_unpack_386(packed, packed_size, out, capacity);
    return {Status(std::uint8_t(r)), std::uint32_t(r >> 32)};
}

}  // namespace pack
