// make_test_page TEMPLATE IN.mqi OUT.html: the web page of a data set image, as `marquee build`
// makes it of a project (for the test tune, which is made as an image).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/web_page.hpp"
#include "intro/image_file.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_test_page TEMPLATE IN.mqi OUT.html\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string page_template((std::istreambuf_iterator<char>(in)), {});
    auto data = intro::read_image(argv[2]);
    if (!in || !data) {
        std::fprintf(stderr, "make_test_page: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    auto page = app::make_web_page(page_template, *data.value(), intro::scrambled_exit_line,
                                   "test tune", std::filesystem::path(argv[3]).filename().string());
    if (!page) {
        std::fprintf(stderr, "make_test_page: %s\n", page.error().text().c_str());
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out << page.value();
    return out ? 0 : 1;
}
