// Where the picture goes in the window: 4:3 as the monitor shows it, letterboxed in black.
//
// Both modes fill the same 4:3 area: 320 x 200 graphics with pixels of 5:6 and 720 x 400
// text. 1600 x 1200 shows graphics pixels as exact 5 x 6 blocks, so multiples of it are used
// wherever they fit; below that the largest 4:3 area is taken and nearest-neighbour scaling
// repeats some rows and columns once more than others.
#pragma once

#include <cstdint>

namespace frontends {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// 320 x 240: the 4:3 size at which a graphics pixel is one dot wide.
inline constexpr int unit_wide = 320;
inline constexpr int unit_high = 240;
inline constexpr int exact_wide = 1600;
inline constexpr int exact_high = 1200;

// The picture's area inside a drawable of `width` x `height`, centred.
Rect fit_picture(int width, int height);

struct Size {
    int w = 0;
    int h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The window's starting size on a screen whose usable area is `width` x `height`: the largest
// multiple of 320 x 240 that leaves a tenth of the screen free, and at least 320 x 240.
Size initial_window_size(int width, int height);

}  // namespace frontends
