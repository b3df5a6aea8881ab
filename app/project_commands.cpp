#include "app/project_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/input.hpp"
#include "app/web_page.hpp"
#include "authoring/png.hpp"
#include "authoring/project.hpp"
#include "authoring/starter_project.hpp"
#include "authoring/text_import.hpp"
#include "frontends/timeline.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

struct Args {
    std::string project;
    std::string output;
    std::string player;
    std::string target;         // native or web; empty: from the output's extension
    std::string page_template;  // the web page template
    bool quiet = false;
    bool timeline = false;
};

// Prints the findings and the importers' notes; true when there is no error.
bool report(const authoring::ProjectOutcome& p, const std::string& project, bool quiet) {
    int errors = 0, warnings = 0;
    for (const auto& d : p.diagnostics) {
        std::fprintf(stderr, "%s\n", d.text().c_str());
        (d.severity == authoring::Severity::error ? errors : warnings)++;
    }
    if (!quiet)
        for (const auto& n : p.notes) std::printf("%s\n", n.c_str());
    if (errors || warnings) {
        std::fprintf(stderr, "%s: %d error%s, %d warning%s\n", project.c_str(), errors,
                     errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    } else if (!quiet) {
        std::printf("%s: no errors\n", project.c_str());
    }
    return errors == 0 && p.data;
}

std::string seconds(vpc::Nanos t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(t) / 1e9);
    return buf;
}

// The table of `check --timeline`, columns aligned to their widest entry.
void print_timeline(const frontends::Timeline& t, const std::string& file) {
    std::vector<std::array<std::string, 5>> rows = {
        {"where", "command", "pass", "time (s)", "what it changed"}};
    for (const auto& c : t.commands) {
        // Without the text file's positions, the place is the byte in the data set's text.
        const std::string where = c.where.line > 0 ? file + ":" + std::to_string(c.where.line) +
                                                         ":" + std::to_string(c.where.column)
                                                   : "byte " + std::to_string(c.open);
        if (c.pass == 0) {
            rows.push_back({where, c.text, "-", "-", c.effect + " (not reached)"});
        } else {
            rows.push_back({where, c.text, std::to_string(c.pass), seconds(c.time), c.effect});
        }
    }
    std::array<std::size_t, 5> width{};
    for (const auto& r : rows)
        for (std::size_t i = 0; i < 4; ++i) width[i] = std::max(width[i], r[i].size());
    for (const auto& r : rows) {
        // Numbers right-aligned, words left-aligned.
        std::printf("%-*s  %-*s  %*s  %*s  %s\n", int(width[0]), r[0].c_str(), int(width[1]),
                    r[1].c_str(), int(width[2]), r[2].c_str(), int(width[3]), r[3].c_str(),
                    r[4].c_str());
    }
    if (t.commands.empty()) std::printf("(no commands in the text)\n");
    if (t.reached_end) {
        std::printf(
            "one pass through the text: %s s, passes 1..%lld (first character read at %s s, end "
            "marker at %s s)\n",
            seconds(t.end_time - t.first_read).c_str(), static_cast<long long>(t.end_pass),
            seconds(t.first_read).c_str(), seconds(t.end_time).c_str());
    } else {
        std::printf("the end marker was not reached within %s virtual seconds (%lld passes)\n",
                    seconds(t.limit).c_str(), static_cast<long long>(t.passes_run));
    }
}

int run_check(const Args& a) {
    const auto p = authoring::load_project(a.project);
    const bool good = report(p, a.project, a.quiet);
    if (!a.timeline) return good ? 0 : 1;
    if (!good) {
        std::fprintf(stderr, "marquee check: no timeline for a project with errors\n");
        return 1;
    }
    const auto t = frontends::make_timeline(*p.data, p.text ? &*p.text : nullptr);
    std::printf("\n");
    print_timeline(t, p.text ? fs::path(p.text->file).filename().string() : std::string("text"));
    return t.reached_end ? 0 : 1;
}

std::string default_player() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "intro";
    return (self.parent_path() / "intro").string();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "marquee build: %s\n", message.c_str());
    return 1;
}

// A copy of the player with `data` in place of its data set, written beside `out` and renamed
// over it, so that a failure never leaves a half-written program.
int write_intro(const std::string& player, const std::string& out, const intro::IntroData& data) {
    auto read = authoring::read_file_bytes(player);
    if (!read) {
        return fail(player + ": cannot read the intro program (give it with --player): " +
                    read.error().message);
    }
    std::vector<std::uint8_t>& bytes = read.value();
    auto patched = intro::patch_built_intro(bytes, data, player);
    if (!patched) return fail(patched.error().text());

    struct stat st {};
    mode_t mode = 0755;
    if (::stat(player.c_str(), &st) == 0) mode = st.st_mode & 07777;
    mode |= S_IXUSR | S_IRUSR | S_IWUSR;

    const fs::path target(out);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(out + ": cannot create a file in " + dir.string() + ": " +
                    std::strerror(errno));
    bool good = true;
    for (std::size_t done = 0; good && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            good = false;
        else
            done += std::size_t(n);
    }
    good = good && ::fchmod(fd, mode) == 0;
    good = ::close(fd) == 0 && good;
    if (!good) {
        std::remove(temp.c_str());
        return fail(out + ": cannot write: " + std::strerror(errno));
    }
    // Read back: the copy must give exactly this data set.
    auto back = load_input(temp);
    if (!back || std::memcmp(back.value().get(), &data, intro::intro_data_size) != 0) {
        std::remove(temp.c_str());
        return fail(out + ": the written intro does not read back as the data set");
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(out + ": cannot rename into place: " + ec.message());
    }
    return 0;
}

// The intro as one web page: the template filled with `data` and the intro's name, written
// beside `out` and renamed over it.
int write_page(const std::string& page_template, const std::string& out,
               const intro::IntroData& data, const std::string& title) {
    auto read = authoring::read_file_bytes(page_template);
    if (!read) {
        return fail(page_template +
                    ": cannot read the web page template (the web build makes it; give it with "
                    "--template): " +
                    read.error().message);
    }
    const std::string text(read.value().begin(), read.value().end());
    auto page = make_web_page(text, data, title);
    if (!page) return fail(page_template + ": " + page.error().message);

    const fs::path target(out);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(out + ": cannot create a file in " + dir.string() + ": " +
                    std::strerror(errno));
    const std::string& bytes = page.value();
    bool good = true;
    for (std::size_t done = 0; good && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            good = false;
        else
            done += std::size_t(n);
    }
    good = good && ::fchmod(fd, 0644) == 0;
    good = ::close(fd) == 0 && good;
    if (!good) {
        std::remove(temp.c_str());
        return fail(out + ": cannot write: " + std::strerror(errno));
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(out + ": cannot rename into place: " + ec.message());
    }
    return 0;
}

// The intro's name: its project folder's.
std::string intro_name(const std::string& project) {
    fs::path p = fs::absolute(fs::path(project)).lexically_normal();
    if (authoring::is_project_path(p.string()) && !fs::is_directory(p)) p = p.parent_path();
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

int run_build(const Args& a) {
    auto p = authoring::load_project(a.project);
    if (!report(p, a.project, a.quiet)) {
        std::fprintf(stderr, "marquee build: nothing written\n");
        return 1;
    }
    const bool image = fs::path(a.output).extension() == ".mqi";
    if (image) {
        auto written = intro::write_image(a.output, *p.data);
        if (!written) return fail(written.error().text());
        auto back = intro::read_image(a.output);
        if (!back || std::memcmp(back.value().get(), p.data.get(), intro::intro_data_size) != 0) {
            std::remove(a.output.c_str());
            return fail(a.output + ": the image does not read back as the data set");
        }
    } else if (a.target == "web" || (a.target.empty() && is_web_page_name(a.output))) {
        const int r = write_page(a.page_template.empty() ? default_web_template() : a.page_template,
                                 a.output, *p.data, intro_name(a.project));
        if (r) return r;
    } else {
        const int r =
            write_intro(a.player.empty() ? default_player() : a.player, a.output, *p.data);
        if (r) return r;
    }
    if (!a.quiet) std::printf("wrote %s\n", a.output.c_str());
    return 0;
}

int run_new(const Args& a) {
    std::error_code ec;
    const fs::path dir(a.project);
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            std::fprintf(stderr, "marquee new: %s: exists and is not a folder\n",
                         a.project.c_str());
            return 1;
        }
        if (!fs::is_empty(dir, ec)) {
            std::fprintf(stderr, "marquee new: %s: the folder is not empty; nothing written\n",
                         a.project.c_str());
            return 1;
        }
    }
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "marquee new: %s: cannot create: %s\n", a.project.c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const authoring::StarterFile& f : authoring::starter_files()) {
        std::ofstream out(dir / f.name, std::ios::binary);
        out << f.text;
        if (!out) {
            std::fprintf(stderr, "marquee new: %s: cannot write\n",
                         (dir / f.name).string().c_str());
            return 1;
        }
    }
    const authoring::StarterPicture picture = authoring::starter_picture();
    auto png = authoring::write_png_rgb((dir / "picture.png").string(), picture.width,
                                        picture.height, picture.rgb);
    if (!png) {
        std::fprintf(stderr, "marquee new: %s\n", png.error().text().c_str());
        return 1;
    }
    std::printf("made %s: intro.toml, picture.png, scroll_text.txt, tune.mml\n", a.project.c_str());
    std::printf(
        "next: marquee check %s\n      marquee play %s\n      marquee build %s -o my_intro\n",
        a.project.c_str(), a.project.c_str(), a.project.c_str());
    return 0;
}

}  // namespace

void add_project_commands(CLI::App& app, std::function<int()>& run) {
    auto args = std::make_shared<Args>();
    CLI::App* check =
        app.add_subcommand("check", "Check every limit of a project; exit 1 on errors");
    check->add_option("project", args->project, "The project folder or its intro.toml")->required();
    check->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    check->add_flag("--timeline", args->timeline,
                    "Run the intro headless through one pass of the text and list when each "
                    "command runs (pass, virtual time)");
    check->callback([args, &run] { run = [args] { return run_check(*args); }; });

    CLI::App* build = app.add_subcommand(
        "build", "Make a standalone intro, a web page (-o FILE.html) or an image (-o FILE.mqi)");
    build->add_option("project", args->project, "The project folder or its intro.toml")->required();
    build
        ->add_option("-o,--output", args->output,
                     "The intro program to write, or FILE.mqi for an image")
        ->required();
    build->add_option("--player", args->player,
                      "The intro program to copy (default: intro beside marquee)");
    build
        ->add_option("--target", args->target,
                     "native: an intro program; web: one HTML page (the default for "
                     "-o NAME.html)")
        ->check(CLI::IsMember({"native", "web"}));
    build->add_option("--template", args->page_template,
                      "The web page template (default: marquee_web.html beside marquee)");
    build->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    build->callback([args, &run] { run = [args] { return run_build(*args); }; });

    CLI::App* make = app.add_subcommand("new", "Make a working example project in a new folder");
    make->add_option("dir", args->project, "The folder to make (it must not exist or be empty)")
        ->required();
    make->callback([args, &run] { run = [args] { return run_new(*args); }; });
}

}  // namespace app
