// marquee_describe KIND FILE: the build step that ends a freshly made program or page template
// (KIND native, dos or web) with its description (targets/description.hpp), in place. A fault
// (the data set marker, the exit line or a mark not exactly once) fails the build.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "targets/description.hpp"
#include "targets/program.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: marquee_describe native|dos|web FILE\n");
        return 2;
    }
    const std::string kind_text = argv[1], path = argv[2];
    targets::ProgramKind kind;
    if (kind_text == "native") {
        kind = targets::ProgramKind::native;
    } else if (kind_text == "dos") {
        kind = targets::ProgramKind::dos;
    } else if (kind_text == "web") {
        kind = targets::ProgramKind::web;
    } else {
        std::fprintf(stderr, "marquee_describe: unknown kind %s\n", kind_text.c_str());
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "marquee_describe: %s: cannot read\n", path.c_str());
        return 1;
    }
    auto described = targets::describe(std::move(bytes), kind, path);
    if (!described) {
        std::fprintf(stderr, "marquee_describe: %s\n", described.error().text().c_str());
        return 1;
    }
    // Checked as every reader will check it.
    const auto expect = kind == targets::ProgramKind::web ? targets::Expect::page_template
                                                          : targets::Expect::program;
    if (auto d = targets::read_description(*described, path, expect); !d) {
        std::fprintf(stderr, "marquee_describe: %s\n", d.error().text().c_str());
        return 1;
    }
    if (expect == targets::Expect::program) {
        if (auto data = targets::read_program(*described, path); !data) {
            std::fprintf(stderr, "marquee_describe: %s\n", data.error().text().c_str());
            return 1;
        }
    }
    // Written over the file itself, which keeps its mode (a native program stays executable).
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(described->data()), std::streamsize(described->size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "marquee_describe: %s: cannot write\n", path.c_str());
        return 1;
    }
    return 0;
}
