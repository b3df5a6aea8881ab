// Assembles the shipped data set from the sources in data/ and writes it as a .mqi image.
//   build_image DATA_DIR OUT.mqi
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "authoring/picture_import.hpp"
#include "intro/image_file.hpp"
#include "intro/record.hpp"

namespace {

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "build_image: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: build_image DATA_DIR OUT.mqi");
    const std::string dir = argv[1];
    auto data = std::make_unique<intro::IntroData>(intro::starting_values());

    std::string text;
    if (!read_file(dir + "/scroll_text.txt", text)) return fail(dir + "/scroll_text.txt: cannot read");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() + std::strlen(intro::end_marker) > intro::scroll_text_size) {
        return fail(dir + "/scroll_text.txt: longer than the scroll text slot");
    }
    std::memcpy(data->scroll_text.data(), text.data(), text.size());
    std::memcpy(data->scroll_text.data() + text.size(), intro::end_marker,
                std::strlen(intro::end_marker));

    std::string font;
    const std::string font_path = dir + "/fonts/bank0_8x14.bin";
    if (!read_file(font_path, font) || font.size() != 256 * 14) {
        return fail(font_path + ": not an 8x14 font of 256 glyphs");
    }
    std::memcpy(data->font_bank[0].data(), font.data(), font.size());

    auto picture = authoring::import_indexed_picture(dir + "/picture.png");
    if (!picture) return fail(picture.error().text());
    data->picture = picture.value();

    auto written = intro::write_image(argv[2], *data);
    if (!written) return fail(written.error().text());
    return 0;
}
