/*
 * Unpacks gzip data in memory, chunk by chunk, joining the output of members that follow one
 * another. Output is all or nothing: on a fault, the bytes gathered so far are dropped and an
 * error under the given name is returned.
 */
#include "authoring/gzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace authoring {

Result<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> bytes, std::size_t max_bytes,
                                         const std::string& name) {
    z_stream z{};
    // 16 + 15: a gzip wrapper around a deflate stream with the largest window.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Error{name, 0, 0, "out of memory"};
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[65536];
    std::size_t at = 0;
    std::string fault;
    for (;;) {
        // zlib counts in 32 bits; large input is handed in in slices.
        if (z.avail_in == 0 && at < bytes.size()) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
            z.next_in = const_cast<Bytef*>(bytes.data() + at);
            z.avail_in = uInt(n);
            at += n;
        }
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int r = inflate(&z, Z_NO_FLUSH);
        const std::size_t got = sizeof chunk - z.avail_out;
        // Tested before the chunk is added, so `out` never grows past the limit, however far the
        // input would expand.
        if (out.size() + got > max_bytes) {
            fault = inflated_too_large(max_bytes);
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (r == Z_STREAM_END) {
            // Another member may follow; anything else after a member is left unread.
            const std::size_t left = z.avail_in + (bytes.size() - at);
            const std::size_t next = bytes.size() - left;
            if (!is_gzip(bytes.subspan(next))) break;
            // Readies the stream for a new header but keeps its input position.
            inflateReset(&z);
            continue;
        }
        // No progress is a fault only once the input is used up.
        if (r == Z_BUF_ERROR && z.avail_in == 0 && at == bytes.size()) {
            fault = "cannot read: compressed data truncated";
            break;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) {
            fault = std::string("cannot read: ") + (z.msg ? z.msg : "corrupt compressed data");
            break;
        }
    }
    inflateEnd(&z);
    if (!fault.empty()) return Error{name, 0, 0, fault};
    return out;
}

}  // namespace authoring
