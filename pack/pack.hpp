// The packed form: an LZ-family byte format made for a small, fast decoder on a 386, and its
// compressor for the tools. The decoder is pack/unpack.hpp.
//
// A packed stream is a sequence of tokens; every field is whole bytes, multi-byte fields low
// byte first. A token is
//
//   token byte   L L K K M M M M
//   [literal count extension]    when LL = 3
//   literals                     the count of bytes, copied to the output
//   [offset]                     by KK: 0 one byte, 1 two bytes, 2 one byte without
//                                literals and none with them, 3 none
//   [match length extension]     when MMMM = 0 (not after the end mark)
//
// then a match: `length` bytes copied from `offset` bytes back in the output, byte after byte
// (so an offset below the length repeats a period; offset 1 is a run).
//
//   literal count   LL 0..2 as it is; 3: an extension byte e, count 3 + e for e < 255, and
//                   for e = 255 three more bytes giving the count (any, up to 2^24 - 1)
//   match length    MMMM 1..15: MMMM + 1 (2..16); 0: an extension byte e, length 17 + e for
//                   e < 255, and for e = 255 three more bytes giving the length
//   offset          KK 0: byte b, offset b + 1 (1..256)
//                   KK 1: word w, offset w (1..65535); w = 0 is the end mark
//                   KK 2: with literals, the last match's offset; without (LL = 0, where
//                         the last offset would only go on with the last match), byte b,
//                         offset b + 257 (257..512)
//                   KK 3: the offset of the match before it, which becomes the last one
//
// The decoder keeps the two repeat offsets, both 1 at the start: a match of kind 0, 1 or 3,
// or of kind 2 without literals, moves the last offset into the second place and its own
// offset into the first; kind 2 with literals keeps both.
//
// The end mark is the last token's offset word 0 (KK 1): its literals are the stream's last
// bytes, it has no match and nothing may follow it. An empty input packs to 10 00 00.
//
// In place: the decoder reads and writes forward and never writes past the end of the match
// or the literals at hand, so the packed bytes may sit at the top end of the output's own
// buffer, out[size + margin - packed_size, size + margin), as long as no match reaches bytes
// not yet read; and every match, whatever its length, needs room for 16 bytes before them
// (checked once its offset is read, before its offset is checked against the output's start
// and before a length extension is read, so that the 386 decoder checks every short match
// alike). in_place_margin() gives the smallest such margin for a packed stream; the decoder
// refuses a smaller one (pack::Status::overlap) rather than corrupt the output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pack/unpack.hpp"

namespace pack {

// The limits of the format.
inline constexpr std::uint32_t max_offset = 65535 + 256;
inline constexpr std::uint32_t max_length = (1u << 24) - 1;
inline constexpr std::uint32_t min_match = 2;

// Packs data of at most max_length bytes (std::length_error beyond) with a near-optimal parse:
// the cheapest sequence of tokens found for the whole input, each token weighing a quarter byte
// more than its bytes.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data);

// The bytes that the buffer of an in-place unpack needs beyond the unpacked size: with the
// packed bytes at the top end of a buffer of unpacked_size + margin bytes, the output from
// its start. Nothing when packed does not unpack to unpacked_size bytes.
std::optional<std::uint32_t> in_place_margin(std::span<const std::uint8_t> packed,
                                             std::uint32_t unpacked_size);

}  // namespace pack
