#include "app/play_command.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

// The files whose change restarts the preview: for a project, the files that its last load
// read or looked for (so creating a named file counts), for an image or a built intro the one
// file. A file's stamp is kept from the look before the load that named it, so a save during
// the import counts as a change.
class Watcher {
  public:
    explicit Watcher(const std::string& input) { watch({input}); }

    // The files of the last load; those watched already keep their stamp.
    void watch(const std::vector<std::string>& files) {
        std::vector<std::pair<fs::path, FileStamp>> next;
        for (const std::string& f : files) {
            const auto old = std::find_if(last_.begin(), last_.end(),
                                          [&](const auto& e) { return e.first == fs::path(f); });
            next.emplace_back(f, old != last_.end() ? old->second : stamp_of(f));
        }
        last_ = std::move(next);
    }

    // True when any watched file differs from the last look.
    bool changed() {
        bool different = false;
        for (auto& [path, stamp] : last_) {
            const FileStamp now = stamp_of(path);
            different = different || now != stamp;
            stamp = now;
        }
        return different;
    }

  private:
    std::vector<std::pair<fs::path, FileStamp>> last_;
};

// Imports the input again after a change. A project that checks clean gives its data set
// (its warnings are printed, as check prints them); one with errors prints every finding and
// gives null, so the last good intro runs on.
std::unique_ptr<intro::IntroData> reimport(const std::string& input, Watcher& watcher) {
    if (authoring::is_project_path(input)) {
        authoring::ProjectOutcome p = authoring::load_project(input);
        watcher.watch(p.files);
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
        std::vector<std::string> files;
        auto r = load_input(args.input, &files);
        watcher->watch(files);
        if (!r) {
            std::fprintf(stderr, "marquee play: %s\n", r.error().text().c_str());
            return 2;
        }
        loaded = std::move(r.value());
        data = loaded.get();
        if (!args.no_watch) {
            options.reload = [watcher, input = args.input]() -> std::unique_ptr<intro::IntroData> {
                if (!watcher->changed()) return nullptr;
                return reimport(input, *watcher);
            };
        }
    }
    options.program_name = "marquee play";
    options.fullscreen = args.fullscreen;
    options.timing_log = args.timing_log;
    return frontends::sdl::play(*data, options);
}

}  // namespace app
