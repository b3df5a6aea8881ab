// Assembles the shipped data set from the sources in data/ and writes it as a .mqi image.
//   build_image DATA_DIR OUT.mqi
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "data/rom_fonts.hpp"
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

// A stand-in picture until data/picture.png is imported: bands of 140 colours.
void placeholder_picture(intro::Picture& p) {
    for (int i = 1; i < 140; ++i) {
        p.palette[i * 3 + 0] = std::uint8_t(i * 63 / 139);
        p.palette[i * 3 + 1] = std::uint8_t(20 + i % 20);
        p.palette[i * 3 + 2] = std::uint8_t(63 - i * 63 / 139);
    }
    for (int y = 0; y < intro::picture_height; ++y) {
        for (int x = 0; x < intro::picture_width; ++x) {
            p.pixels[y * intro::picture_width + x] = std::uint8_t((x + y) % 140);
        }
    }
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
    if (read_file(dir + "/fonts/bank0_8x14.bin", font) && font.size() == 256 * 14) {
        std::memcpy(data->font_bank[0].data(), font.data(), font.size());
    } else {
        std::memcpy(data->font_bank[0].data(), data::rom_font_8x14.data(),
                    data::rom_font_8x14.size());
    }
    placeholder_picture(data->picture);

    auto written = intro::write_image(argv[2], *data);
    if (!written) return fail(written.error().text());
    return 0;
}
