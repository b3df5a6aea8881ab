// The virtual clock's display and timer rates.
#include "machine/virtual/timing.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Timing, RefreshIs449LinesOf800DotsAt25175MHz) {
    // Averaging over 1000 frames divides the rounding of the two end times by 1000, which keeps it
    // far inside the 0.01 ns tolerance.
    const double refresh = double(vpc::retrace_start(1000) - vpc::retrace_start(0)) / 1000.0;
    EXPECT_NEAR(refresh, 359200.0 * 1e9 / 25175000.0, 0.01);
    EXPECT_NEAR(1e9 / refresh, 70.086, 0.001);
}

TEST(Timing, RetraceIsOnFromLine412To414) {
    for (std::int64_t frame : {0, 1, 70, 123456}) {
        const vpc::Nanos start = vpc::retrace_start(frame);
        EXPECT_TRUE(vpc::retrace_on(start));
        EXPECT_FALSE(vpc::retrace_on(start - 1));
        const vpc::Nanos end = vpc::time_of_dot(frame * vpc::dots_per_frame + 414 * 800);
        EXPECT_TRUE(vpc::retrace_on(end - 1));
        EXPECT_FALSE(vpc::retrace_on(end));
        EXPECT_NEAR(double(end - start), 1600.0 * 1e9 / 25175000.0, 1.0);
    }
}

TEST(Timing, NextRetraceFrame) {
    EXPECT_EQ(vpc::next_retrace_frame(0), 0);
    EXPECT_EQ(vpc::next_retrace_frame(vpc::retrace_start(5)), 5);
    // The retrace start itself still counts as frame 5; one nanosecond later the next start is
    // frame 6's.
    EXPECT_EQ(vpc::next_retrace_frame(vpc::retrace_start(5) + 1), 6);
}

TEST(Timing, BiosTickEvery65536PitCycles) {
    const double period = double(vpc::tick_time(100001) - vpc::tick_time(1)) / 100000.0;
    EXPECT_NEAR(period, 65536.0 * 1e9 / 1193182.0, 0.01);
    EXPECT_NEAR(1e9 / period, 18.2065, 0.0001);
}

}  // namespace
