// The decoder of the packed form (the format is described in pack/pack.hpp): safe for the intro
// core and the DOS program's start-up. No allocation, no exceptions, no floating point, no OS
// calls; it reads only packed[0, packed_size) and writes only out[0, capacity).
#pragma once

#include <cstdint>

namespace pack {

// What unpack() found. Anything but ok leaves out[0, capacity) partly written and the data
// unusable.
enum class Status : std::uint8_t {
    ok,
    truncated,   // the packed data ends inside a token or before the end mark
    bad_offset,  // a match reaches back before the start of the output
    overrun,     // the output would pass the end of the caller's buffer
    overlap,     // in place: the output would overwrite packed bytes not yet read
    trailing,    // bytes follow the end mark
};

struct Unpacked {
    Status status = Status::ok;
    std::uint32_t size = 0;  // bytes written to out (all of the output when status is ok)
};

// Unpacks packed[0, packed_size) into out[0, capacity).
//
// In place: when the packed bytes lie inside out[0, capacity) (put them at its top end, see
// pack::in_place_margin), the decoder also refuses to write over packed bytes it has not read
// yet (Status::overlap), so a margin that is too small fails cleanly instead of corrupting.
Unpacked unpack(const std::uint8_t* packed, std::uint32_t packed_size, std::uint8_t* out,
                std::uint32_t capacity);

// The text of a status, for messages: "truncated packed data", ...
const char* status_text(Status status);

}  // namespace pack
