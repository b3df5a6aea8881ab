#include "scroller/band.hpp"

#include "machine/machine.hpp"

namespace scroller {

void scroll_step(intro::Intro&) {}

void bounce_step(intro::Intro&) {}

void composite_and_show(intro::Intro& in) {
    auto& s = in.data.scroller;
    const std::uint32_t top = s.band_y;
    const std::uint32_t first = top * intro::screen_width;
    in.machine.block_move(in.work.composite.data(), in.data.picture.pixels.data() + first,
                          in.work.composite.size());
    in.machine.wait_retrace();
    in.machine.write_memory(machine::frame_buffer_address + first, in.work.composite.data(),
                            std::uint32_t(in.work.composite.size()));
}

bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour) {
    for (std::uint16_t m : data.scroller.mask_colours) {
        if (m == colour) return true;
    }
    return false;
}

}  // namespace scroller
