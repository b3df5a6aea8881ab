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
//                   KK 1: word w, offset w + 256 (256..65791); after a counted literal run
//                         (LL = 3), w = 0 is the end mark
//                   KK 2: with literals, the last match's offset; without (LL = 0, where
//                         the last offset would only go on with the last match), byte b,
//                         offset b + 257 (257..512)
//                   KK 3: the offset of the match before it, which becomes the last one
//
// The decoder keeps the two repeat offsets, both 4 at the start: a match of kind 0, 1 or 3,
// or of kind 2 without literals, moves the last offset into the second place and its own
// offset into the first; kind 2 with literals keeps both, and so does a near offset of 1..3
// (a run or a short period), so that the repeat offsets are never below 4 and only a near
// offset needs the 386 decoder's test for a copy that repeats a period shorter than its moves.
//
// The end mark is a token with counted literals (LL = 3, a count of 0..2 through its 24-bit
// form) and offset word 0 (KK 1): its literals are the stream's last bytes, it has no match
// and nothing may follow it. An empty input packs to D0 FF 00 00 00 00 00.
//
// A damaged token stops the decoder at the first of, in order: its literals cut (the output as
// before the token), its offset cut, in place too little room (below), the offset reaching
// before the output's start, the length extension cut, the length past the room or the buffer
// (in these the output holds the token's literals).
//
// In place: the decoder reads and writes forward and never writes past the end of the match
// or the literals at hand, so the packed bytes may sit at the top end of the output's own
// buffer, out[size + margin - packed_size, size + margin), as long as the output stays 2 bytes
// behind the bytes not yet read: at the start, and after every match, which needs room for
// its length and 2 more, and for 16 bytes and 2 more whatever its length (so that the 386
// decoder may check every short match alike and copy one or two literals before it checks
// them). in_place_margin() gives the smallest such margin for a packed stream; the decoder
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
// the cheapest sequence of tokens found for the whole input, its bytes weighed with the 386
// decoder's instructions for each token.
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data);

// The bytes that the buffer of an in-place unpack needs beyond the unpacked size: with the
// packed bytes at the top end of a buffer of unpacked_size + margin bytes, the output from
// its start. Nothing when packed does not unpack to unpacked_size bytes.
std::optional<std::uint32_t> in_place_margin(std::span<const std::uint8_t> packed,
                                             std::uint32_t unpacked_size);

}  // namespace pack
