/*
 * Lays the parts that decide a refresh's look end to end as one byte string and compares it with
 * the string kept from the last change.
 */
#include "frontends/refresh_key.hpp"

#include <cstring>

#include "machine/virtual/screen.hpp"

namespace frontends {

bool RefreshKey::changed(const vpc::Frame& f) {
    struct Piece {
        const void* data;
        std::size_t size;
    };
    // The blink phase flips every 16 refreshes: index 15 gives 0, 16 gives 1, 32 gives 0 again.
    const std::uint8_t state[5] = {std::uint8_t(f.kind), std::uint8_t(f.mode),
                                   std::uint8_t(f.cursor), std::uint8_t(f.cursor >> 8),
                                   std::uint8_t((f.index / 16) & 1)};  // cursor blink
    // Two bytes leave out cursor and blink, which count only once text widens this piece to five.
    Piece pieces[5] = {{state, 2}, {}, {}, {}, {}};
    std::size_t n = 1;
    if (f.kind != vpc::Frame::Kind::blank) pieces[n++] = {f.dac, 768};
    if (f.kind == vpc::Frame::Kind::graphics) {
        pieces[n++] = {f.pixels,
                       std::size_t(vpc::graphics_pixels_wide * vpc::graphics_pixels_high)};
    } else if (f.kind == vpc::Frame::Kind::text) {
        pieces[0].size = 5;
        pieces[n++] = {f.cells, 80 * 25 * 2};
        pieces[n++] = {f.font, 256 * 32};
        pieces[n++] = {f.attribute_map, 16};
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) total += pieces[i].size;
    // Equal sizes keep the reads below inside key_; after forget() it is empty while total is at
    // least 2, so the refresh counts as changed.
    bool same = key_.size() == total;
    for (std::size_t at = 0, i = 0; same && i < n; at += pieces[i++].size)
        same = std::memcmp(key_.data() + at, pieces[i].data, pieces[i].size) == 0;
    if (same) return false;
    key_.resize(total);
    for (std::size_t at = 0, i = 0; i < n; at += pieces[i++].size)
        std::memcpy(key_.data() + at, pieces[i].data, pieces[i].size);
    return true;
}

}  // namespace frontends
