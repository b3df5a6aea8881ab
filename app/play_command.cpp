#include "app/play_command.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "app/input.hpp"
#include "frontends/sdl/player.hpp"
#include "intro/embedded.hpp"

namespace app {
namespace {

struct PlayArgs {
    std::string input;
    bool fullscreen = false;
    std::string timing_log;
};

int run_play(const PlayArgs& args) {
    std::unique_ptr<intro::IntroData> loaded;
    intro::IntroData* data = &intro::embedded_image.data;
    if (!args.input.empty()) {
        auto r = load_input(args.input);
        if (!r) {
            std::fprintf(stderr, "marquee play: %s\n", r.error().text().c_str());
            return 2;
        }
        loaded = std::move(r.value());
        data = loaded.get();
    }
    frontends::sdl::PlayOptions options;
    options.program_name = "marquee play";
    options.fullscreen = args.fullscreen;
    options.timing_log = args.timing_log;
    return frontends::sdl::play(*data, options);
}

}  // namespace

void add_play_command(CLI::App& app, std::function<int()>& run) {
    auto args = std::make_shared<PlayArgs>();
    CLI::App* cmd = app.add_subcommand("play", "Play an intro in a window with sound");
    cmd->add_option("input", args->input,
                    "A data set image (.mqi) or a built intro; the built-in intro when left out");
    cmd->add_flag("--fullscreen", args->fullscreen, "Start in full screen (a double click toggles)");
    cmd->add_option("--timing-log", args->timing_log,
                    "Write one line per shown refresh: INDEX DUE_NS SHOWN_NS (monotonic clock)");
    cmd->callback([args, &run] { run = [args] { return run_play(*args); }; });
}

}  // namespace app
