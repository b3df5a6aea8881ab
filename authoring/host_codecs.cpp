// The PNG decoder and gzip inflater of the browser build: the host (studio/toolkit.mjs) hands
// them in as Module.host.decodePng and Module.host.gunzip. A call leaves its result, a list
// of byte arrays or an error message, in Module.hostParts, and the C++ side copies it out.
#include <emscripten.h>

#include "authoring/gzip.hpp"
#include "authoring/png.hpp"

namespace authoring {
namespace {

// Calls host function `which` (0 the PNG decoder, 1 the inflater) on the bytes; the number of
// parts of its result, or -1 with the message as part 0.
EM_JS(int, host_call, (int which, const std::uint8_t* bytes, std::size_t size, std::size_t limit), {
    const input = HEAPU8.slice(bytes, bytes + size);
    try {
        Module.hostParts =
            which == 0 ? Module.host.decodePng(input) : Module.host.gunzip(input, limit);
        return Module.hostParts.length;
    } catch (e) {
        Module.hostParts = [new TextEncoder().encode(String(e && e.message ? e.message : e))];
        return -1;
    }
});
EM_JS(std::size_t, host_part_size, (int i), { return Module.hostParts[i].length; });
EM_JS(void, host_part_copy, (int i, std::uint8_t* to), {
    HEAPU8.set(Module.hostParts[i], to);
    if (i == Module.hostParts.length - 1) Module.hostParts = null;
});

struct Parts {
    bool ok = false;
    std::vector<std::vector<std::uint8_t>> parts;
    std::string message() const {
        return parts.empty() ? std::string() : std::string(parts[0].begin(), parts[0].end());
    }
};

Parts call(int which, std::span<const std::uint8_t> bytes, std::size_t limit) {
    const int n = host_call(which, bytes.data(), bytes.size(), limit);
    Parts p;
    p.ok = n >= 0;
    for (int i = 0; i < (n < 0 ? 1 : n); ++i) {
        std::vector<std::uint8_t> part(host_part_size(i));
        host_part_copy(i, part.data());
        p.parts.push_back(std::move(part));
    }
    return p;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

Result<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> bytes, std::size_t max_bytes,
                                         const std::string& name) {
    Parts p = call(1, bytes, max_bytes);
    if (!p.ok) return Error{name, 0, 0, p.message()};
    if (p.parts.size() != 1) return Error{name, 0, 0, "cannot read: the inflater gave nothing"};
    if (p.parts[0].size() > max_bytes) return Error{name, 0, 0, inflated_too_large(max_bytes)};
    return std::move(p.parts[0]);
}

Result<Image> decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
    static constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin()))
        return Error{name, 0, 0, "not a PNG file"};
    // The header's size is checked before the decoder makes room for the pixels, with the
    // limits (and words) of the native reader.
    if (bytes.size() >= 24) {
        const std::uint64_t w = be32(bytes, 16), h = be32(bytes, 20);
        if (w > max_png_side || h > max_png_side)
            return Error{name, 0, 0, "corrupt PNG: Invalid IHDR data"};
        if (w * h > max_png_pixels)
            return Error{name, 0, 0,
                         std::to_string(w) + "x" + std::to_string(h) +
                             " is too large: an image may have at most " +
                             std::to_string(max_png_pixels) + " pixels"};
    }
    // Parts: the header (width, height, colour type, depth as 32-bit little-endian words),
    // the samples, the palette (RGB triples), the transparent colour (16-bit little-endian).
    Parts p = call(0, bytes, 0);
    if (!p.ok) return Error{name, 0, 0, "corrupt PNG: " + p.message()};
    if (p.parts.size() != 4 || p.parts[0].size() != 16)
        return Error{name, 0, 0, "corrupt PNG: the decoder gave no picture"};
    auto word = [&](int i) {
        const auto& h = p.parts[0];
        const std::size_t at = std::size_t(i) * 4;
        return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 |
               std::uint32_t(h[at + 2]) << 16 | std::uint32_t(h[at + 3]) << 24;
    };
    PngSamples s;
    s.width = int(word(0));
    s.height = int(word(1));
    s.colour_type = int(word(2));
    s.depth = int(word(3));
    s.samples = std::move(p.parts[1]);
    for (std::size_t i = 0; i + 2 < p.parts[2].size(); i += 3)
        s.palette.push_back({p.parts[2][i], p.parts[2][i + 1], p.parts[2][i + 2]});
    for (std::size_t i = 0; i + 1 < p.parts[3].size(); i += 2)
        s.transparent.push_back(std::uint16_t(p.parts[3][i] | p.parts[3][i + 1] << 8));
    const int channels = s.colour_type == 2   ? 3
                         : s.colour_type == 4 ? 2
                         : s.colour_type == 6 ? 4
                                              : 1;
    const std::size_t want = std::size_t(s.width) * std::size_t(s.height) * std::size_t(channels) *
                             (s.depth == 16 ? 2 : 1);
    if (s.samples.size() != want ||
        std::uint64_t(s.width) * std::uint64_t(s.height) > max_png_pixels)
        return Error{name, 0, 0, "corrupt PNG: the decoder's picture does not match its size"};
    return image_from_samples(s);
}

}  // namespace authoring
