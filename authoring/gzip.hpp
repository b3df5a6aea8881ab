// Inflating gzip data held in memory, to at most a given size. Natively zlib (gzip.cpp); in
// the browser the host's inflater (studio/host_codecs.cpp). Inflate is deterministic, so both
// give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/result.hpp"

namespace authoring {

// True when `bytes` start with the gzip magic number.
inline bool is_gzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// The inflated bytes of every gzip member in `bytes` (what follows the last member is
// ignored), refused once they pass `max_bytes`; `name` names the file in errors.
Result<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> bytes, std::size_t max_bytes,
                                         const std::string& name);

// The message of an inflated size past the cap, the same on both sides.
inline std::string inflated_too_large(std::size_t max_bytes) {
    return "inflated, the file is larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

}  // namespace authoring
