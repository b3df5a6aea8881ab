/*
 * Hands `marquee play` over to the separate player program: the options are parsed here, turned
 * back into words and given to execv, which replaces this process. play_arguments is the inverse
 * of add_play_options, so an option added to one must be added to the other or the player will not
 * see it.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/play_command.hpp"
#include "app/programs.hpp"

namespace app {

// The name of the player program; it is looked for in the folder of the running marquee.
inline constexpr const char* player_program = "marquee-play";

void add_play_options(CLI::App& cmd, PlayArgs& args) {
    cmd.add_option(
        "input", args.input,
        "A project (folder or intro.toml), a data set image (.mqi) or a built intro (the "
        "window player or a DOS program); the "
        "built-in intro when left out");
    cmd.add_flag("--fullscreen", args.fullscreen, "Start in full screen (a double click toggles)");
    cmd.add_flag("--no-watch", args.no_watch, "Do not restart when the input's files change");
    cmd.add_option("--timing-log", args.timing_log,
                   "Write one line per shown refresh: INDEX DUE_NS SHOWN_NS (monotonic clock)");
}

std::vector<std::string> play_arguments(const PlayArgs& args) {
    std::vector<std::string> argv;
    if (args.fullscreen) argv.emplace_back("--fullscreen");
    if (args.no_watch) argv.emplace_back("--no-watch");
    if (!args.timing_log.empty()) {
        argv.emplace_back("--timing-log");
        argv.push_back(args.timing_log);
    }
    if (!args.input.empty()) {
        // After "--", an input whose name starts with '-' is still the input.
        argv.emplace_back("--");
        argv.push_back(args.input);
    }
    return argv;
}

namespace {

int launch_player(const PlayArgs& args) {
    const std::string program = companion_program(player_program);
    std::vector<std::string> words = {program};
    for (std::string& a : play_arguments(args)) words.push_back(std::move(a));
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so that vector must be complete by now;
    // growing it later would leave them dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Output still in stdio buffers would be lost when execv replaces the process, so every stream
    // is flushed first.
    std::fflush(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv failed, as it does not return on success.
    std::fprintf(stderr, "marquee play: cannot start the player %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}

}  // namespace

void add_play_command(CLI::App& app, std::function<int()>& run) {
    auto args = std::make_shared<PlayArgs>();
    CLI::App* cmd = app.add_subcommand(
        "play",
        "Play an intro in a window with sound; restarts it when a file of its project (or "
        "the image) changes");
    add_play_options(*cmd, *args);
    // The callback stores the work for main to run after parsing, and its shared pointer keeps the
    // options alive until then.
    cmd->callback([args, &run] { run = [args] { return launch_player(*args); }; });
}

}  // namespace app
