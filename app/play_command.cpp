#include "app/play_command.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/input.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "files/output.hpp"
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

// What the preview says is wrong, shared by the reload and the window title: empty while the
// intro runs clean.
struct Status {
    std::string problem;   // "3 errors in my_intro", or empty
    bool showing = false;  // the window shows the findings, not an intro: a fix starts one
};

std::string count(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

int error_count(const authoring::ProjectOutcome& p) {
    int errors = 0;
    for (const auto& d : p.diagnostics) errors += d.severity == authoring::Severity::error;
    return errors;
}

// A data set that shows a project's findings: the text scrolls them across a black screen,
// with how many there are and that a save with them fixed starts the intro.
std::unique_ptr<intro::IntroData> findings_screen(const std::string& input,
                                                  const authoring::ProjectOutcome& p) {
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    data->picture.pixels.fill(0);
    data->text_effect = 0;
    data->music_on = 0;
    auto& s = data->scroller;
    s.window_left = 0;
    s.window_right = 320;
    s.bounce_mode = 4;  // still
    s.band_y = 80;
    s.band_top = 80;
    s.band_bottom = 80;
    std::string text = "marquee play: " + input + " has " + count(error_count(p), "error") +
                       ". Fix and save: the intro starts then.";
    int shown = 0;
    for (const auto& d : p.diagnostics) {
        if (d.severity != authoring::Severity::error) continue;
        if (++shown > 5) break;
        text += "     " + d.text();
    }
    text += "          ";
    // Shown as it is: brackets doubled so that none starts a command, and characters outside
    // the code page as '?'.
    std::string plain;
    for (char c : text) plain += c == '[' ? std::string("[[") : std::string(1, c);
    const auto converted = authoring::convert_text(plain, "findings");
    const std::size_t marker = std::strlen(intro::end_marker);
    const std::size_t n = std::min(converted.bytes.size(), intro::scroll_text_size - marker - 1);
    data->scroll_text.fill(0);
    std::copy(converted.bytes.begin(), converted.bytes.begin() + std::ptrdiff_t(n),
              data->scroll_text.begin());
    std::memcpy(data->scroll_text.data() + n, intro::end_marker, marker);
    return data;
}

// Imports the input again after a change. A project that checks clean gives its data set
// (its warnings are printed, as check prints them); one with errors prints every finding and
// gives null, so the last good intro runs on, or, while no intro has run clean yet, a new
// screen of its findings.
std::unique_ptr<intro::IntroData> reimport(const std::string& input, Watcher& watcher,
                                           Status& status, intro::ExitLine& exit_line) {
    if (authoring::is_project_path(input)) {
        authoring::ProjectOutcome p = authoring::load_project(input);
        watcher.watch(p.files);
        for (const auto& d : p.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
        if (p.ok()) {
            std::fprintf(stderr, "marquee play: %s changed; %s\n", input.c_str(),
                         status.showing ? "started" : "restarted");
            status = {};
            exit_line = p.exit_line;
            return std::move(p.data);
        }
        const int errors = error_count(p);
        status.problem = count(errors, "error") + " in " + input;
        if (status.showing) {
            std::fprintf(stderr, "marquee play: %s: %s; fix them and save\n", input.c_str(),
                         count(errors, "error").c_str());
            exit_line = intro::scrambled_exit_line;
            return findings_screen(input, p);
        }
        std::fprintf(stderr, "marquee play: %s: %s; the last good intro runs on\n", input.c_str(),
                     count(errors, "error").c_str());
        return nullptr;
    }
    intro::ExitLine line{};
    auto r = load_input(input, nullptr, &line);
    if (!r) {
        std::fprintf(stderr, "marquee play: %s; the last good intro runs on\n",
                     r.error().text().c_str());
        status.problem = "cannot read " + input;
        return nullptr;
    }
    std::fprintf(stderr, "marquee play: %s changed; restarted\n", input.c_str());
    status = {};
    exit_line = line;
    return std::move(r.value());
}

}  // namespace

int run_play(const PlayArgs& args) {
    std::unique_ptr<intro::IntroData> loaded;
    intro::IntroData* data = &intro::embedded_image.data;
    frontends::sdl::PlayOptions options;
    options.program_name = "marquee play";
    options.window_title = intro_title(args.input);
    // The start screen lists the intro as it is built.
    options.start_program = start_program_of(args.input);
    std::vector<std::string> inputs;
    if (!args.input.empty()) {
        // The watcher's first look comes before the first import, so a save during it counts.
        auto watcher = std::make_shared<Watcher>(args.input);
        auto status = std::make_shared<Status>();
        auto exit_line = std::make_shared<intro::ExitLine>(intro::scrambled_exit_line);
        options.exit_line = [exit_line] { return *exit_line; };
        std::error_code ec;
        if (authoring::is_project_path(args.input) && fs::exists(args.input, ec) &&
            !args.no_watch) {
            // A project with errors opens the window all the same, on a screen of its
            // findings, and starts as soon as a save makes it clean.
            authoring::ProjectOutcome p = authoring::load_project(args.input);
            watcher->watch(p.files);
            inputs = p.files;
            if (p.ok()) {
                for (const auto& d : p.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
                *exit_line = p.exit_line;
                loaded = std::move(p.data);
            } else {
                for (const auto& d : p.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
                std::fprintf(stderr, "marquee play: %s: %s; fix them and save\n",
                             args.input.c_str(), count(error_count(p), "error").c_str());
                status->problem = count(error_count(p), "error") + " in " + args.input;
                status->showing = true;
                loaded = findings_screen(args.input, p);
            }
        } else {
            auto r = load_input(args.input, &inputs, exit_line.get());
            watcher->watch(inputs);
            if (!r) {
                std::fprintf(stderr, "marquee play: %s\n", r.error().text().c_str());
                return 2;
            }
            loaded = std::move(r.value());
        }
        data = loaded.get();
        if (!args.no_watch) {
            options.reload = [watcher, status, exit_line,
                              input = args.input]() -> std::unique_ptr<intro::IntroData> {
                if (!watcher->changed()) return nullptr;
                return reimport(input, *watcher, *status, *exit_line);
            };
            options.title = [status, name = options.window_title] {
                return status->problem.empty() ? name : name + " - " + status->problem;
            };
        }
    }
    inputs.push_back(args.input);
    inputs.push_back("/proc/self/exe");
    if (const std::string err = files::check_distinct({args.timing_log}, inputs); !err.empty()) {
        std::fprintf(stderr, "marquee play: %s\n", err.c_str());
        return 2;
    }
    options.fullscreen = args.fullscreen;
    options.timing_log = args.timing_log;
    return frontends::sdl::play(*data, options);
}

}  // namespace app
