/*
 * Sizes the picture and the window as whole multiples of a 4:3 block, in integer arithmetic.
 */
#include "frontends/viewport.hpp"

#include <algorithm>

namespace frontends {

Rect fit_picture(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    Rect r;
    const int exact = std::min(width / exact_wide, height / exact_high);
    if (exact >= 1) {
        r.w = exact * exact_wide;
        r.h = exact * exact_high;
    } else {
        // Steps of 4 x 3 keep the aspect exact.
        const int steps = std::min(width / 4, height / 3);
        // 1366 x 768 gives min(341, 256) = 256 steps: 1024 x 768, at x = 171.
        r.w = steps * 4;
        r.h = steps * 3;
    }
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

Size initial_window_size(int width, int height) {
    const int room_w = width - width / 10;
    const int room_h = height - height / 10;
    // 1920 x 1080 leaves 1728 x 972: min(5, 4) = 4, so 1280 x 960.
    const int k = std::max(1, std::min(room_w / unit_wide, room_h / unit_high));
    return Size{k * unit_wide, k * unit_high};
}

}  // namespace frontends
