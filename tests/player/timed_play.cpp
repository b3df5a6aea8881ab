// player_timed: the window player on the built-in intro, writing the due and shown time of
// every shown refresh to a file; for the player's measurements (bench/player).
//   player_timed TIMING.log
#include <cstdio>
#include <ctime>

#include "frontends/sdl/player.hpp"
#include "intro/embedded.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_timed TIMING.log\n");
        return 2;
    }
    // Both clocks at entry, so that a caller can place the log's monotonic times.
    timespec real{};
    timespec mono{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    std::fprintf(stderr, "player_timed: main at realtime %lld monotonic %lld\n",
                 static_cast<long long>(real.tv_sec) * 1000000000 + real.tv_nsec,
                 static_cast<long long>(mono.tv_sec) * 1000000000 + mono.tv_nsec);
    frontends::sdl::PlayOptions options;
    options.program_name = "intro";
    options.timing_log = argv[1];
    return frontends::sdl::play(intro::embedded_image.data, options);
}
