// put_image PROGRAM IMAGE.mqi: PROGRAM (a built intro) with the data set of IMAGE in place of
// its own, as `marquee build` puts one in (targets/program.hpp), for the DOSBox test of a data
// set that no project makes (the test tune). An image has no exit line: the program's own goes in.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "intro/image_file.hpp"
#include "targets/program.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: put_image PROGRAM IMAGE.mqi\n");
        return 2;
    }
    std::vector<std::uint8_t> program;
    {
        std::ifstream in(argv[1], std::ios::binary);
        program.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto data = intro::read_image(argv[2]);
    if (!data) {
        std::fprintf(stderr, "put_image: %s\n", data.error().text().c_str());
        return 1;
    }
    if (auto put =
            targets::patch_program(program, *data.value(), intro::scrambled_exit_line, argv[1]);
        !put) {
        std::fprintf(stderr, "put_image: %s\n", put.error().text().c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
    return out ? 0 : 1;
}
