#include "frontends/sdl/surface_scaler.hpp"

#include <cstring>

namespace frontends::sdl {

void SurfaceScaler::draw(SDL_Surface* surface, const Rect& area, const Picture& p, bool full) {
    const bool fast = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                      surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
    if (p.wide != shown_wide_ || p.high != shown_high_ || !(area == shown_area_)) full = true;
    shown_wide_ = p.wide;
    shown_high_ = p.high;
    shown_area_ = area;
    rects_.clear();
    whole_ = full;
    if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (p.wide == 0 || area.w == 0 || area.h == 0) {
        whole_ = true;
        return;
    }
    if (!fast) {
        // An unusual window format: SDL converts, the whole picture each time.
        SDL_Surface* from =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(p.pixels.data()), p.wide,
                                               p.high, 32, p.wide * 4, SDL_PIXELFORMAT_ARGB8888);
        if (from) {
            SDL_Rect dst{area.x, area.y, area.w, area.h};
            SDL_BlitScaled(from, nullptr, surface, &dst);
            SDL_FreeSurface(from);
        }
        whole_ = true;
        return;
    }
    if (full) map_columns(area.w, p.wide, p.tile_wide);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    int run_start = -1;
    std::uint64_t run_tiles = 0;  // the tiles changed in some row of the run
    int last_src = -1;            // the picture row of the output row above, when drawn now
    for (int y = 0; y <= area.h; ++y) {
        std::uint64_t dirty = 0;
        if (y < area.h) {
            const int src = int((2 * std::int64_t(y) + 1) * p.high / (2 * std::int64_t(area.h)));
            dirty = full ? Picture::all_tiles : p.dirty_tiles[std::size_t(src)];
            if (dirty) {
                draw_row(surface, area, p, src, y, dirty, src == last_src);
                last_src = src;
            } else {
                last_src = -1;
            }
        }
        if (dirty) {
            if (run_start < 0) run_start = y;
            run_tiles |= dirty;
        } else if (run_start >= 0) {
            add_rects(area, run_start, y, run_tiles);
            run_start = -1;
            run_tiles = 0;
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void SurfaceScaler::present(SDL_Window* window) const {
    if (whole_) {
        SDL_UpdateWindowSurface(window);
    } else if (!rects_.empty()) {
        SDL_UpdateWindowSurfaceRects(window, rects_.data(), int(rects_.size()));
    }
}

void SurfaceScaler::map_columns(int w, int wide, int tile_wide) {
    x_map_.resize(std::size_t(w));
    for (int x = 0; x < w; ++x) {
        x_map_[std::size_t(x)] = int((2 * std::int64_t(x) + 1) * wide / (2 * std::int64_t(w)));
    }
    int x = 0;
    for (int t = 0; t < Picture::tiles; ++t) {
        while (x < w && x_map_[std::size_t(x)] < t * tile_wide) ++x;
        tile_x_[std::size_t(t)] = x;
    }
    tile_x_[Picture::tiles] = w;
}

// Calls `span(first, end)` with the area's columns of each run of tiles in `tiles`.
template <typename Span>
void SurfaceScaler::for_each_span(std::uint64_t tiles, Span span) const {
    int t = 0;
    while (t < Picture::tiles && (tiles >> t) != 0) {
        while (!(tiles >> t & 1)) ++t;
        int end = t;
        while (end < Picture::tiles && (tiles >> end & 1)) ++end;
        const int first = tile_x_[std::size_t(t)];
        const int last = tile_x_[std::size_t(end)];
        if (last > first) span(first, last);
        t = end;
    }
}

// Output row `y` from picture row `src`, in the columns of `tiles`. A row that shows the same
// picture row as the one above, drawn just now, is copied from it.
void SurfaceScaler::draw_row(SDL_Surface* surface, const Rect& area, const Picture& p, int src,
                             int y, std::uint64_t tiles, bool as_above) const {
    auto* line = static_cast<std::uint8_t*>(surface->pixels) +
                 std::size_t(area.y + y) * std::size_t(surface->pitch);
    std::uint32_t* out = reinterpret_cast<std::uint32_t*>(line) + area.x;
    const std::uint32_t* row = p.pixels.data() + std::size_t(src) * std::size_t(p.wide);
    for_each_span(tiles, [&](int first, int end) {
        if (as_above) {
            const auto* above = reinterpret_cast<const std::uint32_t*>(line - surface->pitch);
            std::memcpy(out + first, above + area.x + first, std::size_t(end - first) * 4);
        } else {
            for (int x = first; x < end; ++x) out[x] = row[x_map_[std::size_t(x)]];
        }
    });
}

// The rectangles to send for output rows `first` to `end`: one for each run of tiles.
void SurfaceScaler::add_rects(const Rect& area, int first, int end, std::uint64_t tiles) {
    for_each_span(tiles, [&](int x0, int x1) {
        rects_.push_back(SDL_Rect{area.x + x0, area.y + first, x1 - x0, end - first});
    });
}

}  // namespace frontends::sdl
