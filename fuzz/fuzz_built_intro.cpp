// Arbitrary bytes as a built intro (a native or DOS program ending with its description) and
// as a web page template: the description's checks, the data set read where it places it,
// the patch that `marquee build` makes (a packed data set packed anew), and the page made of a
// template. A patched program reads back as the data set it was given, keeps a true
// description, the exit line it was given and, with a plain data set, its size; a page ends where
// the template's description begins. (The INPUT path that tells a built intro from an image is
// fuzz_image's.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "targets/program.hpp"
#include "targets/web_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::vector<std::uint8_t> program(bytes, bytes + size);
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // The marks give way to 4 characters of data set, 88 of exit line, the title's 1 and the
    // program record's 24.
    if (auto page = targets::make_web_page(text, {1, 2, 3}, intro::scrambled_exit_line, "t",
                                           "t.html", "fuzz")) {
        if (page->size() > size + 88) std::abort();
    }
    auto data = targets::read_program(program, "fuzz");
    if (!data) return 0;
    // A data set unlike the one read: its first and last bytes changed.
    intro::IntroData& other = *data.value();
    auto* raw = reinterpret_cast<std::uint8_t*>(&other);
    raw[0] ^= 0xFF;
    raw[intro::intro_data_size - 1] ^= 0xFF;
    intro::ExitLine line = intro::scrambled_exit_line;
    line[0] ^= 0xFF;
    if (!targets::patch_program(program, other, line, "fuzz")) std::abort();
    auto back = targets::read_program(program, "fuzz");
    if (!back || std::memcmp(back.value().get(), raw, intro::intro_data_size) != 0) std::abort();
    // A plain data set keeps the program's size; a packed one takes the new stream's.
    auto d = targets::read_description(program, "fuzz", targets::Expect::program);
    if (!d) std::abort();
    if (d->image_form == machine::ImageForm::plain && program.size() != size) std::abort();
    if (targets::stored_exit_line_of(program, *d) != line) std::abort();
    return 0;
}
