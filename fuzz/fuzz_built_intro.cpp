// Arbitrary bytes as a built intro (a native or DOS program ending with its description) and
// as a web page template: the description's checks, the data set read where it places it,
// the patch that `marquee build` makes (a packed data set packed anew), and the page made of a
// template. A patched program reads back as the data set it was given, keeps a true
// description, the exit line it was given and, with a plain data set, its size; a page ends where
// the template's description begins. (The INPUT path that tells a built intro from an image is
// fuzz_image's.) And the same bytes as a freshly linked DOS program for the build step that packs
// its code and data: where it takes them, its near store unpacks to theirs and the rest of the
// file follows unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "pack/unpack.hpp"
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
    if (auto linked = targets::pack_near_part(program, "fuzz")) {
        const auto u32_at = [](const std::uint8_t* p) {
            return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        };
        const std::size_t at = u32_at(bytes + 28);
        const std::uint32_t plain = u32_at(bytes + at);
        const std::uint8_t* out = linked->data();
        const std::uint32_t packed = u32_at(out + at);
        if (linked->size() != size - plain + packed) std::abort();
        std::vector<std::uint8_t> near(plain + 1);  // (never empty: its data is not null)
        const pack::Unpacked u = pack::unpack(out + at + 4, packed, near.data(), plain);
        if (u.status != pack::Status::ok || u.size != plain ||
            !std::equal(near.begin(), near.begin() + plain, bytes + at + 4) ||
            // (but for the MZ header's size and allocation words, which follow the file)
            std::memcmp(out, bytes, 2) != 0 || std::memcmp(out + 6, bytes + 6, 4) != 0 ||
            std::memcmp(out + 14, bytes + 14, at - 14) != 0 ||
            std::memcmp(out + at + 4 + packed, bytes + at + 4 + plain, size - at - 4 - plain) != 0)
            std::abort();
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
