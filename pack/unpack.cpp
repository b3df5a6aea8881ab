// The decoder. Every field is checked against the bytes left before it is read and every copy
// against the room left before it is made, so any input ends in a status, never outside the
// two buffers. On the 386 (the DOS program, and -m32 builds that measure it) the copies are
// string instructions: 32-bit moves for literals and for matches at least four bytes back,
// 32-bit stores of the repeated byte for runs, bytes only for the remainder and for matches
// two or three bytes back.
#include "pack/unpack.hpp"

namespace pack {
namespace {

#if defined(__i386__)

// Copies n bytes forward, four at a time while the source stays at least four bytes behind
// the destination (or anywhere apart from it), so that a match repeats its period as a byte
// copy would.
inline void copy_forward(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
    std::uint32_t words = n >> 2;
    std::uint32_t rest = n & 3;
    asm volatile("rep movsl\n\tmov %3, %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(s), "+c"(words)
                 : "r"(rest)
                 : "memory");
}

inline void fill(std::uint8_t* d, std::uint8_t value, std::uint32_t n) {
    std::uint32_t v = value * 0x01010101u;
    std::uint32_t words = n >> 2;
    std::uint32_t rest = n & 3;
    asm volatile("rep stosl\n\tmov %3, %%ecx\n\trep stosb"
                 : "+D"(d), "+c"(words), "+a"(v)
                 : "r"(rest)
                 : "memory");
}

inline void copy_bytes(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
    asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
}

#else

inline void copy_forward(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) d[i] = s[i];
}

inline void fill(std::uint8_t* d, std::uint8_t value, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) d[i] = value;
}

inline void copy_bytes(std::uint8_t* d, const std::uint8_t* s, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) d[i] = s[i];
}

#endif

// Reads an extension: one byte e, base + e for e < 255, and for e = 255 the 24-bit value of
// the next three bytes. Returns false where the input ends first.
inline bool read_extension(const std::uint8_t*& r, const std::uint8_t* end, std::uint32_t base,
                           std::uint32_t& value) {
    if (r == end) return false;
    const std::uint32_t e = *r++;
    if (e < 255) {
        value = base + e;
        return true;
    }
    if (end - r < 3) return false;
    value = std::uint32_t(r[0]) | std::uint32_t(r[1]) << 8 | std::uint32_t(r[2]) << 16;
    r += 3;
    return true;
}

}  // namespace

Unpacked unpack(const std::uint8_t* packed, std::uint32_t packed_size, std::uint8_t* out,
                std::uint32_t capacity) {
    const std::uint8_t* r = packed;
    const std::uint8_t* const in_end = packed + packed_size;
    std::uint8_t* w = out;
    std::uint8_t* const out_end = out + capacity;
    Unpacked result;
    // In place (the packed bytes inside the output's buffer) the unread packed bytes bound every
    // match, and no write can pass the end of the buffer: the decoder reads and writes forward,
    // and the output stays 2 bytes behind the read position (pack/pack.hpp). Packed bytes that
    // overlap the buffer otherwise would be overwritten before they are read.
    const bool in_place = packed < out_end && in_end > out;
    if (in_place && (packed < out || packed - out < 2 || in_end > out_end)) {
        result.status = Status::overlap;
        return result;
    }
    std::uint32_t offset = 4;
    std::uint32_t previous = 4;
    for (;;) {
        if (r == in_end) {
            result.status = Status::truncated;
            break;
        }
        const std::uint32_t token = *r++;
        std::uint32_t literals = token >> 6;
        if (literals == 3 && !read_extension(r, in_end, 3, literals)) {
            result.status = Status::truncated;
            break;
        }
        if (literals) {
            if (std::uint32_t(in_end - r) < literals) {
                result.status = Status::truncated;
                break;
            }
            if (std::uint32_t(out_end - w) < literals) {
                result.status = Status::overrun;
                break;
            }
            copy_forward(w, r, literals);
            w += literals;
            r += literals;
        }
        // The offset; one of 1..3 (a run or a short period) leaves the repeat offsets.
        const std::uint32_t kind = token >> 4 & 3;
        std::uint32_t match_offset;
        if (kind == 0) {
            if (r == in_end) {
                result.status = Status::truncated;
                break;
            }
            match_offset = std::uint32_t(*r++) + 1;
            if (match_offset >= 4) {
                previous = offset;
                offset = match_offset;
            }
        } else if (kind == 1) {
            if (in_end - r < 2) {
                result.status = Status::truncated;
                break;
            }
            const std::uint32_t word = std::uint32_t(r[0]) | std::uint32_t(r[1]) << 8;
            r += 2;
            if (word == 0 && token >= 0xC0) {
                result.status = r == in_end ? Status::ok : Status::trailing;
                break;
            }
            previous = offset;
            offset = match_offset = word + 256;
        } else if (kind == 3) {
            const std::uint32_t t = offset;
            offset = match_offset = previous;
            previous = t;
        } else if (token < 0x40) {
            // Kind 2 without literals would only go on with the last match: a middle offset.
            if (r == in_end) {
                result.status = Status::truncated;
                break;
            }
            previous = offset;
            offset = match_offset = std::uint32_t(*r++) + 257;
        } else {
            match_offset = offset;
        }
        // In place every match needs room for 16 bytes and 2 more before the unread packed
        // bytes, whatever its length: the 386 decoder checks that before it reads a length
        // extension.
        if (in_place && std::uint32_t(r - w) < 18) {
            result.status = Status::overlap;
            break;
        }
        if (std::uint32_t(w - out) < match_offset) {
            result.status = Status::bad_offset;
            break;
        }
        std::uint32_t length = (token & 15) + 1;
        if (length == 1 && !read_extension(r, in_end, 17, length)) {
            result.status = Status::truncated;
            break;
        }
        if (in_place ? std::uint32_t(r - w) < length + 2 : std::uint32_t(out_end - w) < length) {
            result.status = in_place ? Status::overlap : Status::overrun;
            break;
        }
        const std::uint8_t* from = w - match_offset;
        if (match_offset >= 4) {
            copy_forward(w, from, length);
        } else if (match_offset == 1) {
            fill(w, *from, length);
        } else {
            copy_bytes(w, from, length);
        }
        w += length;
    }
    result.size = std::uint32_t(w - out);
    return result;
}

const char* status_text(Status status) {
    switch (status) {
        case Status::ok:
            return "unpacked";
        case Status::truncated:
            return "the packed data ends before its end mark";
        case Status::bad_offset:
            return "a match reaches back before the start of the output";
        case Status::overrun:
            return "the unpacked data is larger than its place";
        case Status::overlap:
            return "unpacking in place would overwrite packed data";
        case Status::trailing:
            return "bytes follow the end mark of the packed data";
    }
    return "unknown status";
}

}  // namespace pack
