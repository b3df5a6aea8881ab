// Nearest-neighbour scaling of the picture straight into the window's buffer, for machines
// without a graphics processor. Only the picture's tiles that changed since the last refresh
// are scaled and sent to the display: while the text scrolls that is the text window's part
// of a dozen rows, during a column wipe the two columns that move.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/picture.hpp"
#include "frontends/viewport.hpp"

namespace frontends::sdl {

class SurfaceScaler {
  public:
    // Draws `p` into `surface` inside `area`; `full` redraws everything, borders included.
    // The display sees it at present().
    void draw(SDL_Surface* surface, const Rect& area, const Picture& p, bool full);
    // Hands the parts drawn by the last draw() to the window.
    void present(SDL_Window* window) const;

    // What the last draw() changed: the whole surface, or the rectangles.
    bool whole() const { return whole_; }
    const std::vector<SDL_Rect>& rects() const { return rects_; }

  private:
    void map_columns(int w, int wide, int tile_wide);
    template <typename Span>
    void for_each_span(std::uint64_t tiles, Span span) const;
    void draw_row(SDL_Surface* surface, const Rect& area, const Picture& p, int src, int y,
                  std::uint64_t tiles, bool as_above) const;
    void add_rects(const Rect& area, int first, int end, std::uint64_t tiles);

    int shown_wide_ = -1;
    int shown_high_ = -1;
    Rect shown_area_{};
    std::vector<int> x_map_;                        // the picture column of each area column
    std::array<int, Picture::tiles + 1> tile_x_{};  // the first area column of each tile
    std::vector<SDL_Rect> rects_;                   // to send to the display
    bool whole_ = false;
};

}  // namespace frontends::sdl
