// The toolkit's functions for the browser: a project of named byte arrays is loaded, checked,
// timed and built by the same code as `marquee check` and `marquee build`. Plain C exports
// over the wasm memory; studio/toolkit.mjs is the one caller. Results are byte arrays (JSON
// text or a file's bytes) that the caller reads and frees.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "authoring/palette_region.hpp"
#include "authoring/project.hpp"
#include "authoring/script_check.hpp"
#include "base/json.hpp"
#include "files/input.hpp"
#include "frontends/timeline.hpp"
#include "machine/virtual/start_program.hpp"
#include "targets/description.hpp"
#include "targets/image_bytes.hpp"
#include "targets/program.hpp"
#include "targets/web_page.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Project {
    authoring::ProjectOutcome outcome;
};

Bytes* text_result(const std::string& s) {
    return new Bytes(s.begin(), s.end());
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE files::NamedFiles* toolkit_files_new() {
    return new files::NamedFiles();
}

// Copies `size` bytes at `bytes` in as the file `name` (a NUL-ended UTF-8 name).
EMSCRIPTEN_KEEPALIVE void toolkit_files_add(files::NamedFiles* files, const char* name,
                                            const std::uint8_t* bytes, std::size_t size) {
    files->add(name, Bytes(bytes, bytes + size));
}

EMSCRIPTEN_KEEPALIVE void toolkit_files_free(files::NamedFiles* files) {
    delete files;
}

// Loads the project whose intro.toml is among `files`.
EMSCRIPTEN_KEEPALIVE Project* toolkit_open(const files::NamedFiles* files) {
    auto* p = new Project();
    p->outcome = authoring::load_project(authoring::project_file_name, *files);
    return p;
}

EMSCRIPTEN_KEEPALIVE void toolkit_close(Project* p) {
    delete p;
}

// The findings, in the order `marquee check` prints them, as a JSON array.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_findings(const Project* p) {
    std::string out = "[";
    for (const auto& d : p->outcome.diagnostics) {
        if (out.size() > 1) out += ',';
        out += "{\"file\":";
        base::append_json_string(out, d.where.file);
        out += ",\"line\":" + std::to_string(d.where.line);
        out += ",\"column\":" + std::to_string(d.where.column);
        out += ",\"severity\":";
        base::append_json_string(out,
                                 d.severity == authoring::Severity::error ? "error" : "warning");
        out += ",\"message\":";
        base::append_json_string(out, d.where.message);
        out += ",\"text\":";
        base::append_json_string(out, d.text());
        out += '}';
    }
    out += ']';
    return text_result(out);
}

// The importers' notes, a JSON array of strings.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_notes(const Project* p) {
    std::string out = "[";
    for (const auto& n : p->outcome.notes) {
        if (out.size() > 1) out += ',';
        base::append_json_string(out, n);
    }
    out += ']';
    return text_result(out);
}

// 1 when the project has a data set and no error.
EMSCRIPTEN_KEEPALIVE int toolkit_ok(const Project* p) {
    return p->outcome.ok() ? 1 : 0;
}

// The timeline of a project without errors as JSON (the commands, the scroll text's file, and
// `table`, the text of `check --timeline`); null for a project with errors.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_timeline(const Project* p) {
    if (!p->outcome.ok()) return nullptr;
    const auto& o = p->outcome;
    const auto t = frontends::make_timeline(*o.data, o.text ? &*o.text : nullptr);
    std::string out = "{\"commands\":[";
    bool first = true;
    for (const auto& c : t.commands) {
        if (!first) out += ',';
        first = false;
        out += "{\"line\":" + std::to_string(c.where.line) +
               ",\"column\":" + std::to_string(c.where.column) + ",\"text\":";
        base::append_json_string(out, c.text);
        out += ",\"effect\":";
        base::append_json_string(out, c.effect);
        out += ",\"pass\":" + std::to_string(c.pass) + ",\"time\":" + std::to_string(c.time) + '}';
    }
    out += "],\"reachedEnd\":" + std::string(t.reached_end ? "true" : "false");
    out += ",\"endPass\":" + std::to_string(t.end_pass);
    out += ",\"firstRead\":" + std::to_string(t.first_read);
    out += ",\"endTime\":" + std::to_string(t.end_time);
    // The scroll text's file, named as the findings name it (null: the text is in intro.toml).
    out += ",\"file\":";
    if (o.text)
        base::append_json_string(out, o.text->file);
    else
        out += "null";
    out += ",\"table\":";
    base::append_json_string(out,
                             frontends::timeline_table(
                                 t, o.text ? std::filesystem::path(o.text->file).filename().string()
                                           : std::string("text")));
    out += '}';
    return text_result(out);
}

// The data set record (what the preview runs), or null for a project with errors.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_image(const Project* p) {
    if (!p->outcome.ok()) return nullptr;
    const auto* d = reinterpret_cast<const std::uint8_t*>(p->outcome.data.get());
    return new Bytes(d, d + intro::intro_data_size);
}

// The picture of a project without errors as the intro shows it (imported and reduced): its
// palette (256 entries of red, green, blue, 0..63) then its 320x200 pixels, as the data set
// holds them; null with errors.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_picture(const Project* p) {
    if (!p->outcome.ok()) return nullptr;
    const auto& picture = p->outcome.data->picture;
    Bytes out(picture.palette.begin(), picture.palette.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return new Bytes(std::move(out));
}

// What the intro does with each palette entry besides the picture, as it starts and as the
// text's first pass goes (authoring::palette_uses), as JSON: {"names": [the use names by
// bit], "uses": [256 flag bytes]}; null with errors.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_palette_uses(const Project* p) {
    if (!p->outcome.ok()) return nullptr;
    // The commands of the text's first pass, as check reads them.
    std::vector<scroller::Command> commands;
    if (p->outcome.text) authoring::check_script(*p->outcome.data, *p->outcome.text, &commands);
    const auto uses = authoring::palette_uses(*p->outcome.data, p->outcome.kept_entries, commands);
    std::string out = "{\"names\":[";
    for (int bit = 0; bit < authoring::palette_use_count; ++bit) {
        if (bit) out += ',';
        base::append_json_string(out, authoring::palette_use_name(bit));
    }
    out += "],\"uses\":[";
    for (std::size_t e = 0; e < uses.size(); ++e) out += (e ? "," : "") + std::to_string(uses[e]);
    return text_result(out + "]}");
}

// The palette entries that the region x, y, width, height of the picture uses, as `check
// --palette` finds them: {"entries": [{"entry", "pixels"}, ...] most used first, "lines": what
// it prints}, or {"error": why the region is not in the picture}; null with errors.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_palette_region(const Project* p, int x, int y, int width,
                                                   int height) {
    if (!p->outcome.ok()) return nullptr;
    const authoring::PictureRegion region{x, y, width, height};
    std::string out = "{";
    if (const std::string fault = authoring::region_fault(region); !fault.empty()) {
        out += "\"error\":";
        base::append_json_string(out, fault);
        return text_result(out + "}");
    }
    const auto& picture = p->outcome.data->picture;
    out += "\"entries\":[";
    bool first = true;
    for (const auto& u : authoring::entries_in_region(picture, region)) {
        out += std::string(first ? "" : ",") + "{\"entry\":" + std::to_string(u.entry) +
               ",\"pixels\":" + std::to_string(u.pixels) + "}";
        first = false;
    }
    out += "],\"lines\":[";
    first = true;
    for (const auto& line : authoring::describe_region(picture, region)) {
        if (!first) out += ',';
        first = false;
        base::append_json_string(out, line);
    }
    return text_result(out + "]}");
}

// The .mqi file of a project without errors, or null.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_build_image(const Project* p) {
    if (!p->outcome.ok()) return nullptr;
    return new Bytes(targets::image_file_bytes(*p->outcome.data));
}

// The DOS program `marquee build -o NAME.EXE` writes: `program` (the DOS program of the same
// build, dosintro.exe) with the project's data set in place. Null for a project with errors;
// a program that is no DOS program, or does not verify, gives null with `error` set to why.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_build_dos(const Project* p, const std::uint8_t* program,
                                              std::size_t size, Bytes** error) {
    *error = nullptr;
    if (!p->outcome.ok()) return nullptr;
    Bytes bytes(program, program + size);
    const std::string name = "the DOS program";
    auto described = targets::read_description(bytes, name, targets::Expect::program);
    if (!described) {
        *error = text_result(described.error().text());
        return nullptr;
    }
    if (described->kind != targets::ProgramKind::dos) {
        *error =
            text_result(name + ": is a " + targets::kind_name(described->kind) +
                        "; this build needs a " + targets::kind_name(targets::ProgramKind::dos));
        return nullptr;
    }
    if (auto patched = targets::patch_program(bytes, *p->outcome.data, p->outcome.exit_line, name);
        !patched) {
        *error = text_result(patched.error().text());
        return nullptr;
    }
    return new Bytes(std::move(bytes));
}

// The web page `marquee build -o NAME.html` writes: `page_template` (the web build's
// marquee_web.html) with `packed` (the project's data set as the page unpacks it: the zlib
// stream that `marquee build` deflates, made by the caller), the project's exit line, `title`
// and the page's listing on its start screen (`file_name`, NAME.html) put in (both NUL-ended
// UTF-8). Null for a project with errors; a template that does not verify
// gives null with `error` set to why.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_build_web(const Project* p, const std::uint8_t* page_template,
                                              std::size_t template_size, const std::uint8_t* packed,
                                              std::size_t packed_size, const char* title,
                                              const char* file_name, Bytes** error) {
    *error = nullptr;
    if (!p->outcome.ok()) return nullptr;
    auto page = targets::make_web_page(
        std::string_view(reinterpret_cast<const char*>(page_template), template_size),
        Bytes(packed, packed + packed_size), p->outcome.exit_line, title, file_name,
        "the web page template");
    if (!page) {
        *error = text_result(page.error().text());
        return nullptr;
    }
    return text_result(page.value());
}

// The program that the virtual PC's start screen lists for the project `name` (its folder's
// name) as `marquee render` and `play` list it: {"name": ..., "size": ...}, `dos_size` the
// DOS program's size, 0 for none.
EMSCRIPTEN_KEEPALIVE Bytes* toolkit_start_program(const char* name, std::uint32_t dos_size) {
    const vpc::StartProgram program = vpc::project_start_program(name, dos_size);
    std::string out = "{\"name\":";
    base::append_json_string(out, program.name);
    out += ",\"size\":" + std::to_string(program.size) + "}";
    return text_result(out);
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* toolkit_bytes_data(const Bytes* b) {
    return b->data();
}
EMSCRIPTEN_KEEPALIVE std::size_t toolkit_bytes_size(const Bytes* b) {
    return b->size();
}
EMSCRIPTEN_KEEPALIVE void toolkit_bytes_free(Bytes* b) {
    delete b;
}

}  // extern "C"
