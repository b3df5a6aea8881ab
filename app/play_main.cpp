// marquee-play: the window player behind `marquee play`, which starts it with the options it
// was given. The only program of the command line that links the window and sound libraries.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/play_command.hpp"

int main(int argc, char** argv) {
    CLI::App app{"marquee-play: the window player that `marquee play` starts"};
    app::PlayArgs args;
    app::add_play_options(app, args);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "marquee play: %s\n", e.what());
        return 2;
    }
    return app::run_play(args);
}
