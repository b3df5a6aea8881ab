// Transition numbers past their tables, as a data set may hold them: the run goes on with a
// defined screen instead of calling outside the tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/transitions/stage.hpp"
#include "transitions/transitions.hpp"

namespace {

using transitions_test::Stage;

std::vector<std::uint8_t> memory(vpc::Pc& pc, std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> bytes(n);
    pc.read_memory(at, bytes.data(), n);
    return bytes;
}

TEST(TransitionRobustness, ATextEffectPastTheTableLeavesTheTextScreenAsItIs) {
    for (const std::uint8_t effect : {4, 5, 200, 255}) {
        SCOPED_TRACE(int(effect));
        Stage s;
        const auto before = memory(s.pc, 0xB8000, 4000);
        const auto dac_before = s.dac();
        transitions::run_text_dissolve(s.in, effect);
        EXPECT_EQ(memory(s.pc, 0xB8000, 4000), before);
        EXPECT_EQ(s.dac(), dac_before);
    }
}

// Past the table the picture simply stands on the screen, complete, as at the end of any
// entry transition.
TEST(TransitionRobustness, APictureEffectPastTheTableShowsThePictureWhole) {
    for (const std::uint8_t effect : {11, 12, 99, 255}) {
        SCOPED_TRACE(int(effect));
        Stage s;
        s.fill_picture();
        s.enter_graphics();
        transitions::run_picture_effect(s.in, effect);
        const auto screen =
            memory(s.pc, transitions_test::frame_buffer, transitions_test::frame_size);
        EXPECT_TRUE(std::equal(screen.begin(), screen.end(), s.data->picture.pixels.begin()));
    }
}

}  // namespace
