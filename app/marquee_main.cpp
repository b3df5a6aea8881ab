// marquee: make, check, preview, render and export intros.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>

#include "app/play_command.hpp"
#include "app/project_commands.hpp"
#include "app/render_command.hpp"

int main(int argc, char** argv) {
    CLI::App app{"marquee: make your own intro for a virtual DOS PC with VGA and a PC speaker"};
    app.require_subcommand(1);
    std::function<int()> run;
    app::add_render_command(app, run);
    app::add_play_command(app, run);
    app::add_project_commands(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "marquee: %s\n", e.what());
        return 2;
    }
    return run ? run() : 2;
}
