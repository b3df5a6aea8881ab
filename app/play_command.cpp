#include "app/play_command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/input.hpp"
#include "authoring/project.hpp"
#include "frontends/sdl/player.hpp"
#include "intro/embedded.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// What a file looked like at the last look: a save changes its time or size, an editor that
// saves by renaming changes both, and a file that comes or goes changes `exists`.
struct FileStamp {
    bool exists = false;
    fs::file_time_type time{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const fs::path& p) {
    std::error_code ec;
    FileStamp s;
    const auto status = fs::status(p, ec);
    if (ec || !fs::is_regular_file(status)) return s;
    s.time = fs::last_write_time(p, ec);
    if (ec) return s;
    s.size = fs::file_size(p, ec);
    if (ec) return s;
    s.exists = true;
    return s;
}

// The files whose change restarts the preview. For a project: intro.toml, and every quoted
// value in it taken as a path relative to the project's folder. That covers every key that
// names a file (picture, text, song, fonts) without a second reading of the format; values
// that are not paths ("crop", "rom8x16") name no file and never change. A named file that does
// not exist yet is watched too, so creating it counts. For an image or a built intro: the one
// file.
std::vector<fs::path> watched_files(const std::string& input) {
    if (!authoring::is_project_path(input)) return {fs::path(input)};
    std::error_code ec;
    const bool folder = fs::is_directory(input, ec);
    const fs::path toml = folder ? fs::path(input) / authoring::project_file_name : fs::path(input);
    const fs::path dir = toml.parent_path();
    std::vector<fs::path> files = {toml};
    std::ifstream in(toml, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The quoted strings after a line's '=' (one value, or an array of them).
        std::size_t at = line.find('=');
        while (at != std::string::npos) {
            const std::size_t open = line.find('"', at + 1);
            if (open == std::string::npos) break;
            const std::size_t close = line.find('"', open + 1);
            if (close == std::string::npos) break;
            const fs::path p = dir / line.substr(open + 1, close - open - 1);
            if (close > open + 1 && std::find(files.begin(), files.end(), p) == files.end())
                files.push_back(p);
            at = close;
        }
    }
    return files;
}

class Watcher {
  public:
    explicit Watcher(std::string input) : input_(std::move(input)) { changed(); }

    // True when any watched file differs from the last look. The list itself is made again
    // each time, so that a file newly named in intro.toml is watched from its first save.
    bool changed() {
        std::vector<std::pair<fs::path, FileStamp>> now;
        for (const fs::path& p : watched_files(input_)) now.emplace_back(p, stamp_of(p));
        const bool different = now != last_;
        last_ = std::move(now);
        return different;
    }

  private:
    std::string input_;
    std::vector<std::pair<fs::path, FileStamp>> last_;
};

// Imports the input again after a change. A project that checks clean gives its data set
// (its warnings are printed, as check prints them); one with errors prints every finding and
// gives null, so the last good intro runs on.
std::unique_ptr<intro::IntroData> reimport(const std::string& input) {
    if (authoring::is_project_path(input)) {
        authoring::ProjectOutcome p = authoring::load_project(input);
        int errors = 0;
        for (const auto& d : p.diagnostics) {
            std::fprintf(stderr, "%s\n", d.text().c_str());
            errors += d.severity == authoring::Severity::error;
        }
        if (p.ok()) {
            std::fprintf(stderr, "marquee play: %s changed; restarted\n", input.c_str());
            return std::move(p.data);
        }
        std::fprintf(stderr, "marquee play: %s: %d error%s; the last good intro runs on\n",
                     input.c_str(), errors, errors == 1 ? "" : "s");
        return nullptr;
    }
    auto r = load_input(input);
    if (!r) {
        std::fprintf(stderr, "marquee play: %s; the last good intro runs on\n",
                     r.error().text().c_str());
        return nullptr;
    }
    std::fprintf(stderr, "marquee play: %s changed; restarted\n", input.c_str());
    return std::move(r.value());
}

}  // namespace

int run_play(const PlayArgs& args) {
    std::unique_ptr<intro::IntroData> loaded;
    intro::IntroData* data = &intro::embedded_image.data;
    frontends::sdl::PlayOptions options;
    if (!args.input.empty()) {
        // The watcher's first look comes before the first import, so a save during it counts.
        auto watcher = std::make_shared<Watcher>(args.input);
        auto r = load_input(args.input);
        if (!r) {
            std::fprintf(stderr, "marquee play: %s\n", r.error().text().c_str());
            return 2;
        }
        loaded = std::move(r.value());
        data = loaded.get();
        if (!args.no_watch) {
            options.reload = [watcher, input = args.input]() -> std::unique_ptr<intro::IntroData> {
                if (!watcher->changed()) return nullptr;
                return reimport(input);
            };
        }
    }
    options.program_name = "marquee play";
    options.fullscreen = args.fullscreen;
    options.timing_log = args.timing_log;
    return frontends::sdl::play(*data, options);
}

}  // namespace app
