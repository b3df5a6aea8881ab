// make_rom_fonts: converts the console fonts into the character sets under data/: the ROM
// fonts of the virtual VGA (data/rom/) and the Terminus bank font (data/fonts/).
//
//   make_rom_fonts --data DIR [--fonts DIR] [--check]
//
// With --check nothing is written; the tool compares the files in DIR with what it would write
// and exits 1 if any differ.
#include <fmt/core.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "font_sets.hpp"

namespace {

std::vector<std::uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_all(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts the console fonts into marquee's character sets"};
    std::string data_dir;
    std::string fonts_dir = tools::kConsoleFontsDir;
    bool check = false;
    app.add_option("--data", data_dir, "the data directory to write into (holds rom/ and fonts/)")
        ->required();
    app.add_option("--fonts", fonts_dir, "the directory of the source PSF fonts")
        ->capture_default_str();
    app.add_flag("--check", check,
                 "compare with the files in the data directory instead of writing");
    CLI11_PARSE(app, argc, argv);

    int status = 0;
    for (const auto& set : tools::font_sets()) {
        auto converted = tools::convert(set, fonts_dir);
        if (!converted) {
            fmt::print(stderr, "{}\n", converted.error().text());
            return 2;
        }
        for (const auto& note : converted->notes) fmt::print(stderr, "{}\n", note);
        const std::string path = data_dir + "/" + set.output;
        if (check) {
            if (read_all(path) != converted->bytes) {
                fmt::print(stderr, "{}: differs from the conversion of the source fonts\n", path);
                status = 1;
            }
        } else if (!write_all(path, converted->bytes)) {
            fmt::print(stderr, "{}: cannot write\n", path);
            return 2;
        } else {
            fmt::print("{}: {} bytes;", path, converted->bytes.size());
            for (std::size_t i = 0; i < set.sources.size(); ++i)
                if (converted->taken[i] > 0)
                    fmt::print(" {} from {}", converted->taken[i], set.sources[i]);
            fmt::print("\n");
        }
    }
    return status;
}
