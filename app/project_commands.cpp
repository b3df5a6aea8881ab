/*
 * Implements the check, build and new commands. add_project_commands binds them to one shared Args
 * and leaves the chosen command in `run`, whose result becomes the exit status. check and build
 * load their input and pass the findings through report, which decides whether there is a data set
 * to go on with; build then picks a target and writes it, and new gathers a set of files and fills
 * a folder with them. Programs, pages and new projects are made under a temporary name and
 * committed last, so a return before the commit leaves the target as it was.
 */
#include "app/project_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/input.hpp"
#include "app/output_name.hpp"
#include "app/programs.hpp"
#include "app/web_page.hpp"
#include "authoring/image_check.hpp"
#include "authoring/palette_region.hpp"
#include "authoring/png.hpp"
#include "authoring/project.hpp"
#include "authoring/starter_project.hpp"
#include "authoring/suggest.hpp"
#include "authoring/text_import.hpp"
#include "files/output.hpp"
#include "frontends/timeline.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"
#include "targets/program.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// One set of fields serves all three commands, so a field's meaning can depend on the command:
// `project` is the input of check and build, but the folder to make for new.
struct Args {
    std::string project;
    std::string output;
    std::string player;
    std::string target;
    std::string page_template;  // the web page template
    bool quiet = false;
    bool timeline = false;
    std::string example;  // new --from
    bool from = false;    // --from given, with a name or an empty one
    bool list = false;    // new --list
    std::string palette;  // check --palette X,Y,W,H
};

// check --palette: the region it names, or why it names none.
authoring::Result<authoring::PictureRegion> palette_region(const std::string& text) {
    authoring::PictureRegion r;
    // The parts are stored through these pointers in the order they are written: "100,120,40,30"
    // gives x 100, y 120, width 40 and height 30.
    int* parts[] = {&r.x, &r.y, &r.width, &r.height};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The last part takes all the remaining text, so in "1,2,3,4,5" it is "4,5" and fails the
        // digit test. A missing comma gives an empty part, which is refused in the same place.
        const std::size_t end = i < 3 ? text.find(',', at) : text.size();
        const std::string part = end == std::string::npos ? "" : text.substr(at, end - at);
        // With digits alone and at most four of them, the value is no more than 9999 and std::stoi
        // cannot throw.
        if (part.empty() || part.size() > 4 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return authoring::Error{"--palette", 0, 0,
                                    "\"" + text +
                                        "\": give the region as X,Y,WIDTH,HEIGHT in picture "
                                        "pixels, for example 100,120,40,30"};
        *parts[i] = std::stoi(part);
        at = end + 1;
    }
    // Four well-formed numbers can still name no usable region; region_fault gives the reason.
    if (const std::string fault = authoring::region_fault(r); !fault.empty())
        return authoring::Error{"--palette", 0, 0, fault};
    return r;
}

// The palette listing of check --palette, after a clean check.
void print_palette(const Args& a, const intro::IntroData& data) {
    if (a.palette.empty()) return;
    std::printf("\n");
    // The result is used without a test because run_check has already parsed the same text
    // successfully. A new caller would have to do that first.
    for (const auto& line : authoring::describe_region(data.picture, *palette_region(a.palette)))
        std::printf("%s\n", line.c_str());
}

// Findings shown in one run; the rest are counted.
constexpr std::size_t max_findings_shown = 50;

// Prints the findings and the importers' notes; true when there is no error.
bool report(const authoring::ProjectOutcome& p, const std::string& project, bool quiet) {
    int errors = 0, warnings = 0;
    // Findings past the limit are still counted, so the totals and the result do not depend on how
    // many were printed.
    for (std::size_t i = 0; i < p.diagnostics.size(); ++i) {
        const auto& d = p.diagnostics[i];
        if (i < max_findings_shown) std::fprintf(stderr, "%s\n", d.text().c_str());
        (d.severity == authoring::Severity::error ? errors : warnings)++;
    }
    if (p.diagnostics.size() > max_findings_shown)
        std::fprintf(stderr, "... and %zu more findings not shown\n",
                     p.diagnostics.size() - max_findings_shown);
    if (!quiet)
        for (const auto& n : p.notes) std::printf("%s\n", n.c_str());
    // Warnings alone print the totals, even in a quiet run, but do not make the result false.
    if (errors || warnings) {
        std::fprintf(stderr, "%s: %d error%s, %d warning%s\n", project.c_str(), errors,
                     errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    } else if (!quiet) {
        std::printf("%s: no errors\n", project.c_str());
    }
    // A missing data set fails even when no error was listed, so a caller that gets true may
    // dereference p.data.
    return errors == 0 && p.data;
}

// `check` of a data set image or a built intro: the limits of the data set it holds.
int check_image(const Args& a) {
    auto loaded = load_input(a.project);
    if (!loaded) {
        // Neither a project nor an image nor a built intro: a bad input, as for render and
        // play.
        std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
        return 2;
    }
    // An image's findings are put into a ProjectOutcome so that report can treat them like a
    // project's. The check must come before the move, which leaves `loaded` with a null pointer.
    authoring::ProjectOutcome p;
    p.diagnostics = authoring::check_image(*loaded.value(), a.project);
    p.data = std::move(loaded.value());
    if (!report(p, a.project, a.quiet)) return 1;
    print_palette(a, *p.data);
    if (a.timeline) {
        // An image is checked without any source text, hence the null and the plain label "text".
        const auto t = frontends::make_timeline(*p.data, nullptr);
        std::printf("\n");
        std::fputs(frontends::timeline_table(t, "text").c_str(), stdout);
        // A run that does not reach the end exits with 1, as errors do, although the table has
        // been printed.
        return t.reached_end ? 0 : 1;
    }
    return 0;
}

int run_check(const Args& a) {
    if (!a.palette.empty()) {
        // A mistyped region is refused before anything is loaded, so its message is not buried
        // under a project's findings.
        if (auto r = palette_region(a.palette); !r) {
            std::fprintf(stderr, "marquee check: %s\n", r.error().text().c_str());
            return 2;
        }
    }
    if (!authoring::is_project_path(a.project)) return check_image(a);
    const auto p = authoring::load_project(a.project);
    const bool good = report(p, a.project, a.quiet);
    // A folder without an intro.toml (or a missing .toml) is no project: a bad input.
    std::error_code ec;
    const fs::path toml =
        fs::is_directory(a.project, ec) ? fs::path(a.project) / "intro.toml" : fs::path(a.project);
    // This comes after report, so the loader's findings are printed either way. An intro.toml that
    // exists but has errors goes on to exit status 1.
    if (!good && !fs::exists(toml, ec)) return 2;
    if (good) print_palette(a, *p.data);
    if (!a.timeline) return good ? 0 : 1;
    // The timeline runs the data set itself, and only `good` guarantees that there is one.
    if (!good) {
        std::fprintf(stderr, "marquee check: no timeline for a project with errors\n");
        return 1;
    }
    // The text is optional in the outcome: with it, its file name becomes the table's label, and
    // without it the label is "text".
    const auto t = frontends::make_timeline(*p.data, p.text ? &*p.text : nullptr);
    std::printf("\n");
    std::fputs(frontends::timeline_table(
                   t, p.text ? fs::path(p.text->file).filename().string() : std::string("text"))
                   .c_str(),
               stdout);
    return t.reached_end ? 0 : 1;
}

// What `build` writes: an image, a copy of the native player or of the DOS program, or a
// web page.
enum class Target { image, native, dos, web };

// The target: --target, else the output's name (app/output_name.hpp).
Target target_of(const Args& a, const OutputName& name) {
    // An explicit target wins over the name: `--target dos -o demo.html` writes a DOS program
    // called demo.html. An image has no --target word and is chosen by its name alone.
    if (a.target == "dos") return Target::dos;
    if (a.target == "native") return Target::native;
    if (a.target == "web") return Target::web;
    // Without a default label, a compiler that checks switches over enums can point here when
    // OutputKind gains a value.
    switch (name.kind) {
        case OutputKind::web:
            return Target::web;
        case OutputKind::dos:
            return Target::dos;
        case OutputKind::image:
            return Target::image;
        case OutputKind::native:
            break;
    }
    return Target::native;
}

// The player program: `intro`, or the DOS program `dosintro.exe`.
std::string default_player(Target target) {
    return companion_program(target == Target::dos ? "dosintro.exe" : "intro");
}

// Why a file name is no DOS name (8 characters, a dot and 3 more, from the characters DOS
// allows), or empty when it is one.
std::string dos_name_fault(const std::string& file) {
    static const std::string allowed = "!#$%&'()-@^_`{}~";
    // The split is at the first dot, so further dots land in the extension: "MY.DEMO.EXE" gives
    // "MY" and "DEMO.EXE". The dot test precedes the length test, so this name is reported for its
    // second dot and not for a long extension.
    const std::size_t dot = file.find('.');
    const std::string base = file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (base.empty()) return "it has no name before the dot";
    if (base.size() > 8) return "its name has more than 8 characters";
    if (ext.find('.') != std::string::npos) return "it has more than one dot";
    if (ext.size() > 3) return "its extension has more than 3 characters";
    for (char c : base + ext) {
        // isalnum is defined for unsigned char values, so a negative char must be converted first.
        // Letters of either case pass.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && allowed.find(c) == std::string::npos)
            return std::string("it holds the character '") + c + "'";
    }
    return {};
}

// Returns the exit status, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "marquee build: %s\n", message.c_str());
    return 1;
}

// A copy of the player with `data` in place of its data set, written beside `out` and renamed
// over it, so that a failure never leaves a half-written program.
int write_intro(const std::string& player, const std::string& out, const intro::IntroData& data,
                const intro::ExitLine& exit_line, Target kind) {
    auto read = authoring::read_file_bytes(player);
    if (!read) {
        return fail(player + ": cannot read the " +
                    (kind == Target::dos ? "DOS program" : "intro program") +
                    " (give it with --player): " + read.error().message);
    }
    // A reference on purpose: patch_program changes this buffer, and the same bytes are then
    // written out.
    std::vector<std::uint8_t>& bytes = read.value();
    // The player must be what its description says, and of the kind asked for.
    auto described = targets::read_description(bytes, player, targets::Expect::program);
    if (!described) return fail(described.error().text());
    // Any target but dos counts as native here, because run_build handles images and web pages in
    // branches of their own.
    const auto wanted =
        kind == Target::dos ? targets::ProgramKind::dos : targets::ProgramKind::native;
    // For example, `-o demo` with a DOS program given as --player stops here instead of producing
    // a DOS program under a native name.
    if (described->kind != wanted) {
        return fail(player + ": is a " + targets::kind_name(described->kind) +
                    "; this build needs a " + targets::kind_name(wanted) +
                    " (give it with --player)");
    }
    auto patched = targets::patch_program(bytes, data, exit_line, player);
    if (!patched) return fail(patched.error().text());

    // A new file (files/output.hpp) with the mode the umask gives: a DOS program is data on
    // this system, a native one is executable.
    files::Output file;
    // These are the widest permissions: under a umask of 022 they become 0644 and 0755.
    const mode_t mode = kind == Target::dos ? 0666 : 0777;
    if (const std::string err =
            file.open(out, {"a built intro needs a file; give a file name", mode});
        !err.empty())
        return fail(err);
    if (const std::string err = files::write_all(file.fd(), bytes.data(), bytes.size(), out);
        !err.empty())
        return fail(err);
    // The file is closed before it is read back and committed only after that, so a copy that
    // fails the comparison never replaces an older intro at `out`.
    if (const std::string err = file.close(); !err.empty()) return fail(err);
    // Read back: the copy must give exactly this data set and exit line.
    intro::ExitLine back_line{};
    // Reading back through load_input takes the same way as a later check of the built intro, so
    // the description and the data set must both still be readable in the copy.
    auto back = load_input(file.temp_path(), nullptr, &back_line);
    if (!back || std::memcmp(back.value().get(), &data, intro::intro_data_size) != 0 ||
        back_line != exit_line)
        return fail(out + ": the written intro does not read back as the data set");
    if (const std::string err = file.commit(); !err.empty()) return fail(err);
    return 0;
}

// The intro as one web page: the template filled with `data` and the intro's name, written
// beside `out` and renamed over it.
int write_page(const std::string& page_template, const std::string& out,
               const intro::IntroData& data, const intro::ExitLine& exit_line,
               const std::string& title) {
    auto read = authoring::read_file_bytes(page_template);
    if (!read) {
        return fail(page_template +
                    ": cannot read the web page template (the web build makes it; give it with "
                    "--template): " +
                    read.error().message);
    }
    const std::string text(read.value().begin(), read.value().end());
    // Only the last part of `out` is passed on, not the folder the page is built in.
    auto page = make_web_page(text, data, exit_line, title, fs::path(out).filename().string());
    if (!page) return fail(page_template + ": " + page.error().message);

    // A new file renamed into place once whole (files/output.hpp).
    files::Output file;
    if (const std::string err = file.open(out, {"a web page needs a file; give a file name"});
        !err.empty())
        return fail(err);
    const std::string& bytes = page.value();
    if (const std::string err = files::write_all(file.fd(), bytes.data(), bytes.size(), out);
        !err.empty())
        return fail(err);
    // write_intro closes its file first because it reads it back; nothing reads the page before
    // the commit, so there is no such step here.
    if (const std::string err = file.commit(); !err.empty()) return fail(err);
    return 0;
}

// The project's folder, absolute: PROJECT itself, or the folder of its intro.toml.
fs::path project_folder(const std::string& project) {
    // Takes the same steps as intro_name but keeps the whole path: "demo", "demo/" and
    // "demo/intro.toml" all lead to the folder demo. The folder must exist, since a project path
    // that is no directory is taken for a file and loses its last part. run_new therefore calls
    // this after its commit.
    fs::path p = fs::absolute(fs::path(project)).lexically_normal();
    if (authoring::is_project_path(p.string()) && !fs::is_directory(p)) p = p.parent_path();
    if (p.filename().empty()) p = p.parent_path();
    return p;
}

int run_build(const Args& a) {
    auto p = authoring::load_project(a.project);
    // Past this test p.data is set, and the steps below dereference it without asking again.
    if (!report(p, a.project, a.quiet)) {
        std::fprintf(stderr, "marquee build: nothing written\n");
        return 1;
    }
    const OutputName name = output_name(a.output);
    if (!name.error.empty()) return fail(a.output + ": " + name.error + "; nothing written");
    if (!name.warning.empty())
        std::fprintf(stderr, "marquee build: warning: %s: %s\n", a.output.c_str(),
                     name.warning.c_str());
    // The project folder itself as the output: say so, and give a name that works.
    {
        std::error_code ec;
        const fs::path folder = project_folder(a.project);
        // The comparison is between folders on disk, not between spellings, so ".", an absolute
        // path or a symbolic link to the project folder is recognised too.
        if (fs::is_directory(a.output, ec) && fs::equivalent(a.output, folder, ec)) {
            const std::string n = folder.filename().string();
            return fail(a.output +
                        ": is the project folder itself; give the intro a name of its "
                        "own, such as -o " +
                        n + "-linux (a program), -o " + n + ".html (a web page) or -o " + n +
                        ".exe (DOS)");
        }
    }
    const Target target = target_of(a, name);
    // Worked out for every target, though only the native and DOS builds copy it.
    const std::string player = a.player.empty() ? default_player(target) : a.player;
    const std::string page_template =
        a.page_template.empty() ? companion_program(web_template_name) : a.page_template;
    // No file that the build reads may be replaced by it.
    std::vector<std::string> inputs = p.files;
    // An image build reads no player, yet the player is still listed, so an output that names it
    // is refused there too.
    inputs.push_back(target == Target::web ? page_template : player);
    // The running marquee counts as an input, which keeps the build from replacing it.
    inputs.push_back("/proc/self/exe");
    if (const std::string err = files::check_distinct({a.output}, inputs); !err.empty())
        return fail(err);
    if (target == Target::dos) {
        // The build goes on under the given name after the warning: "mydemo-long.exe" is reported
        // for its 11 characters before the dot and then written.
        const std::string fault = dos_name_fault(fs::path(a.output).filename().string());
        if (!fault.empty()) {
            std::fprintf(stderr,
                         "marquee build: warning: %s: not a DOS file name (8.3): %s; DOS may "
                         "not find or start it under this name\n",
                         a.output.c_str(), fault.c_str());
        }
    }
    // An image takes the data set alone. The project's exit line goes into programs and pages
    // only, and load_input gives an image the program's own line.
    if (target == Target::image) {
        auto written = intro::write_image(a.output, *p.data);
        if (!written) return fail(written.error().text());
    } else if (target == Target::web) {
        const int r =
            write_page(page_template, a.output, *p.data, p.exit_line, intro_name(a.project));
        if (r) return r;
    } else {
        const int r = write_intro(player, a.output, *p.data, p.exit_line, target);
        if (r) return r;
    }
    if (!a.quiet) std::printf("wrote %s\n", a.output.c_str());
    return 0;
}

// The example projects of `new --from`: installed in PREFIX/share/marquee/examples beside
// PREFIX/bin/marquee, or, for a marquee in its build folder, the source tree's.
std::string examples_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two levels up from the executable: /usr/bin/marquee looks in
        // /usr/share/marquee/examples. If that is no folder, or the link cannot be read, the
        // folder fixed at compile time is used.
        const fs::path installed =
            self.parent_path().parent_path() / "share" / "marquee" / "examples";
        if (fs::is_directory(installed, ec)) return installed.string();
    }
    return MARQUEE_EXAMPLES_DIR;
}

// "bbs, game, greeting, ...": the names `--from` takes.
std::string example_names(const std::vector<authoring::ExampleProject>& examples) {
    std::string names;
    for (const auto& e : examples) names += (names.empty() ? "" : ", ") + e.name;
    // This text also stands in the help of --from, so an empty list is spelled out along with the
    // folder that was searched.
    return names.empty() ? "(none found in " + examples_folder() + ")" : names;
}

int list_examples() {
    const auto examples = authoring::example_projects(examples_folder());
    // The longest name sets the column: with "bbs" and "greeting" the names are padded to 8, and
    // each description follows after two spaces.
    std::size_t width = 0;
    for (const auto& e : examples) width = std::max(width, e.name.size());
    for (const auto& e : examples)
        std::printf("%-*s  %s\n", int(width), e.name.c_str(), e.description.c_str());
    if (examples.empty())
        std::fprintf(stderr, "marquee new: no examples in %s\n", examples_folder().c_str());
    // Finding no examples is a failure to a calling script, not an empty success.
    return examples.empty() ? 1 : 0;
}

// The files of the project to make: the starter project, or a copy of an example.
struct NewFiles {
    std::vector<authoring::ProjectFile> files;
    int status = 0;  // non-zero: the exit status, the message printed
};

NewFiles new_files(const Args& a) {
    NewFiles out;
    // The flag decides, not an empty `example`: `--from ""` is looked up as a name and does not
    // silently give the starter project.
    if (!a.from) {
        for (const authoring::StarterFile& f : authoring::starter_files()) {
            // The starter's text becomes bytes so that run_new can write it in the same loop as an
            // example's files. The starter's picture is added there separately.
            const std::string text(f.text);
            out.files.push_back({f.name, std::vector<std::uint8_t>(text.begin(), text.end())});
        }
        return out;
    }
    const auto examples = authoring::example_projects(examples_folder());
    const auto known = std::find_if(examples.begin(), examples.end(),
                                    [&](const auto& e) { return e.name == a.example; });
    if (known == examples.end()) {
        // These are views into the names held by `examples`, which must stay unchanged while they
        // are searched.
        std::vector<std::string_view> names;
        for (const auto& e : examples) names.push_back(e.name);
        const auto near = authoring::nearest_name(a.example, names);
        std::fprintf(stderr, "marquee new: --from %s: no such example%s; the examples are: %s\n",
                     a.example.c_str(), near ? (" (did you mean " + *near + "?)").c_str() : "",
                     example_names(examples).c_str());
        // An unknown name is a mistake in the command line and exits with 2; an example that is
        // listed but cannot be read exits with 1 below.
        out.status = 2;
        return out;
    }
    auto files = authoring::example_files((fs::path(examples_folder()) / a.example).string());
    if (!files) {
        std::fprintf(stderr, "marquee new: %s\n", files.error().text().c_str());
        out.status = 1;
        return out;
    }
    out.files = std::move(files.value());
    return out;
}

int run_new(const Args& a) {
    if (a.list) {
        if (!a.project.empty() || a.from) {
            std::fprintf(stderr, "marquee new: --list takes no folder and no --from\n");
            return 2;
        }
        return list_examples();
    }
    // The parser leaves the folder optional because --list goes without one, so the other uses
    // have to ask for it here.
    if (a.project.empty()) {
        std::fprintf(stderr,
                     "marquee new: give the folder to make (marquee new DIR [--from NAME]; "
                     "--list names the examples)\n");
        return 2;
    }
    const auto failed = [](const std::string& message) {
        std::fprintf(stderr, "marquee new: %s\n", message.c_str());
        return 1;
    };
    // The files are gathered before the folder is opened, so a mistyped example name ends the
    // command with nothing created.
    NewFiles made = new_files(a);
    if (made.status) return made.status;
    // Made whole in a temporary folder beside the target and renamed into place, so that a
    // failure (a full disk) or a signal leaves no half-made project.
    files::OutputFolder folder;
    if (const std::string err = folder.open(a.project, false, nullptr); !err.empty()) {
        // The case is recognised by the wording of the error. If that wording changes in the file
        // layer, the general message below is printed instead.
        if (err.find("holds files already") != std::string::npos)
            return failed(a.project + ": the folder is not empty; nothing written");
        return failed(err);
    }
    // Files are written below this temporary folder, while messages use a.project, the path the
    // user typed.
    const fs::path dir(folder.folder());
    std::string names;
    for (const authoring::ProjectFile& f : made.files) {
        std::error_code ec;
        fs::create_directories((dir / f.name).parent_path(), ec);
        std::ofstream out(dir / f.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        // Closing flushes the buffered bytes, so a full disk may show in the stream only now; the
        // test must stay after it. The same test covers a folder that could not be created.
        out.close();
        if (ec || !out) return failed((fs::path(a.project) / f.name).string() + ": cannot write");
        names += (names.empty() ? "" : ", ") + f.name;
    }
    if (!a.from) {
        const authoring::StarterPicture picture = authoring::starter_picture();
        auto png = authoring::write_png_rgb((dir / "picture.png").string(), picture.width,
                                            picture.height, picture.rgb);
        if (!png) {
            authoring::Error e = png.error();
            // The error would name the temporary folder, so the path under the project's final
            // name takes its place.
            e.file = (fs::path(a.project) / "picture.png").string();
            return failed(e.text());
        }
        // This fixed list replaces the names gathered in the loop, so a change to the starter's
        // files has to be repeated here.
        names = "intro.toml, picture.png, scroll_text.txt, tune.mml";
    }
    // Only from here on does the project exist under its own path, which the README test and
    // project_folder below depend on.
    if (const std::string err = folder.commit(); !err.empty()) return failed(err);
    if (!a.from) {
        std::printf("made %s: %s\n", a.project.c_str(), names.c_str());
    } else {
        std::printf("made %s from the example %s: %s\n", a.project.c_str(), a.example.c_str(),
                    names.c_str());
        if (fs::exists(fs::path(a.project) / "README.md"))
            std::printf("read %s what it shows\n", (fs::path(a.project) / "README.md").c_str());
    }
    // A program's name of its own, beside the project folder: not the folder's name.
    const std::string program = project_folder(a.project).filename().string() + "-linux";
    // For a folder "demo" the suggested output is "demo-linux". Plain "demo", typed beside the
    // folder, would name the folder itself, which run_build refuses.
    std::printf("next: marquee check %s\n      marquee play %s\n      marquee build %s -o %s\n",
                a.project.c_str(), a.project.c_str(), a.project.c_str(), program.c_str());
    return 0;
}

}  // namespace

void add_project_commands(CLI::App& app, std::function<int()>& run) {
    // The options write into this object while parsing and `run` reads it afterwards, so the
    // callbacks share its ownership. One object is enough because main requires exactly one
    // subcommand.
    auto args = std::make_shared<Args>();
    CLI::App* check = app.add_subcommand(
        "check",
        "Check every limit of a project (or of an image or built intro); exit 1 on errors");
    check
        ->add_option("project", args->project,
                     "The project folder or its intro.toml, a data set image (.mqi) or a built "
                     "intro")
        ->required();
    check->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    check->add_flag("--timeline", args->timeline,
                    "Run the intro headless through one pass of the text and list when each "
                    "command runs (pass, virtual time)");
    check->add_option("--palette", args->palette,
                      "List the palette entries used in a region of the picture, X,Y,WIDTH,HEIGHT "
                      "in picture pixels, most used first and as mask colours");
    // Nothing is checked during parsing: the callback only sets `run`, which main calls once the
    // whole command line has been accepted.
    check->callback([args, &run] { run = [args] { return run_check(*args); }; });

    CLI::App* build = app.add_subcommand("build",
                                         "Make a standalone intro: a program, a DOS program (-o "
                                         "NAME.EXE), a web page (-o NAME.html) or an image (-o "
                                         "FILE.mqi)");
    build->add_option("project", args->project, "The project folder or its intro.toml")->required();
    build
        ->add_option("-o,--output", args->output,
                     "The intro to write: a program, NAME.EXE for DOS, NAME.html for a web page or "
                     "FILE.mqi for an image")
        ->required();
    // Any other word is a parse error, so target_of sees one of these three or an empty string.
    build
        ->add_option("--target", args->target,
                     "native (the window player), dos (a DOS EXE) or web (one HTML page); by "
                     "default dos for FILE.EXE, web for FILE.html or .htm, any case, and native "
                     "otherwise")
        ->check(CLI::IsMember({"native", "dos", "web"}));
    build->add_option("--player", args->player,
                      "The program to copy (default: intro or dosintro.exe beside marquee)");
    build->add_option("--template", args->page_template,
                      "The web page template (default: marquee_web.html beside marquee)");
    build->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    build->callback([args, &run] { run = [args] { return run_build(*args); }; });

    CLI::App* make = app.add_subcommand(
        "new",
        "Make a working project in a new folder: the starter project, or a copy of an example");
    make->add_option("dir", args->project, "The folder to make (it must not exist or be empty)");
    // The help text needs the names, so the examples folder is looked through on every start of
    // marquee, whichever command follows.
    make->add_option("--from", args->example,
                     "Start from this example project: " +
                         example_names(authoring::example_projects(examples_folder())));
    make->add_flag("--list", args->list, "List the example projects that --from takes, and exit");
    make->callback([make, args, &run] {
        // The count is taken in the callback, when the options have been parsed; it tells an empty
        // --from from one that was not given.
        args->from = make->count("--from") > 0;
        run = [args] { return run_new(*args); };
    });
}

}  // namespace app
