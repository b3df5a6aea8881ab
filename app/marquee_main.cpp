// marquee: make, check, preview, render and export intros.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "app/play_command.hpp"
#include "app/project_commands.hpp"
#include "app/render_command.hpp"
#include "app/studio_command.hpp"
#include "authoring/suggest.hpp"

namespace {

// Usage for a command line that names no command or an unknown one: the list of commands on
// standard error and exit status 2, with the nearest command for a near miss.
int usage(const CLI::App& app, const std::string& problem) {
    if (!problem.empty()) std::fprintf(stderr, "marquee: %s\n\n", problem.c_str());
    std::fputs(app.help().c_str(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"marquee: make your own intro for a virtual DOS PC with VGA and a PC speaker"};
    app.name("marquee");
    app.set_version_flag("--version", "marquee " MARQUEE_VERSION);
    app.require_subcommand(1);
    std::function<int()> run;
    app::add_render_command(app, run);
    app::add_play_command(app, run);
    app::add_project_commands(app, run);
    app::add_studio_command(app, run);

    if (argc < 2) return usage(app, "");
    const std::string first = argv[1];
    if (first == "help") {
        // `marquee help` is the same as --help; `marquee help COMMAND` as `COMMAND --help`.
        if (argc == 2) {
            std::fputs(app.help().c_str(), stdout);
            return 0;
        }
        try {
            std::fputs(app.get_subcommand(argv[2])->help("marquee").c_str(), stdout);
            return 0;
        } catch (const CLI::OptionNotFound&) {
            return usage(app, std::string("no command \"") + argv[2] + "\"");
        }
    }
    if (!first.empty() && first[0] != '-') {
        std::vector<std::string> names;
        for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
        bool known = false;
        for (const auto& n : names) known = known || n == first;
        if (!known) {
            const std::vector<std::string_view> views(names.begin(), names.end());
            const auto near = authoring::nearest_name(first, views);
            return usage(app, "no command \"" + first + "\"" +
                                  (near ? "; did you mean " + *near + "?" : std::string()));
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "marquee: %s\n", e.what());
        return 2;
    }
    return run ? run() : 2;
}
