// render_listed INPUT LISTED SECONDS EVERY FRAMES_DIR: `marquee render INPUT --seconds SECONDS
// --every EVERY --frames FRAMES_DIR` with the start screen listing the file LISTED (its 8.3
// name and its size), as a page built from INPUT as LISTED lists itself.
#include <cstdio>
#include <string>

#include "app/input.hpp"
#include "frontends/headless/renderer.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: render_listed INPUT LISTED SECONDS EVERY FRAMES_DIR\n");
        return 2;
    }
    intro::ExitLine exit_line{};
    auto data = app::load_input(argv[1], nullptr, &exit_line);
    if (!data) {
        std::fprintf(stderr, "render_listed: %s\n", data.error().text().c_str());
        return 1;
    }
    frontends::headless::RenderOptions options;
    options.start_program = app::start_program_of(argv[2]);
    options.exit_line = exit_line;
    options.seconds = std::stod(argv[3]);
    options.every = std::stoi(argv[4]);
    options.frames_dir = argv[5];
    std::string error;
    frontends::headless::render(*data.value(), options, error);
    if (!error.empty()) {
        std::fprintf(stderr, "render_listed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
