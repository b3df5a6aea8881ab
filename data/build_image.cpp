// Builds the shipped data set from the project in data/ and writes it as a .mqi image, through
// the same project loader and importers that `marquee build` uses.
//   build_image PROJECT OUT.mqi
#include <cstdio>

#include "authoring/project.hpp"
#include "intro/image_file.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: build_image PROJECT OUT.mqi\n");
        return 1;
    }
    const authoring::ProjectOutcome project = authoring::load_project(argv[1]);
    for (const auto& d : project.diagnostics) std::fprintf(stderr, "%s\n", d.text().c_str());
    if (!project.ok()) {
        std::fprintf(stderr, "build_image: the shipped project has errors\n");
        return 1;
    }
    auto written = intro::write_image(argv[2], *project.data);
    if (!written) {
        std::fprintf(stderr, "build_image: %s\n", written.error().text().c_str());
        return 1;
    }
    return 0;
}
