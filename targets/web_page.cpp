/*
 * Splices values into a page template: the template's description gives the offset and size of
 * each mark, the values are turned into base64 or escaped text, and the text between the marks is
 * copied unchanged. One value holds the size of the finished page, so the lengths are settled
 * before the pieces are joined.
 */
#include "targets/web_page.hpp"

#include <algorithm>

#include "machine/virtual/start_program.hpp"
#include "targets/description.hpp"

namespace targets {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // A last group of one or two bytes leaves the missing low bits zero and is padded with =.
        // The single byte 0x4D gives v = 0x4D0000, so digits 19 and 16, and the text TQ==.
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (n > 1) v |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += n > 1 ? digits[(v >> 6) & 63] : '=';
        out += n > 2 ? digits[v & 63] : '=';
    }
    return out;
}

std::string html_escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

base::Result<std::string> make_web_page(std::string_view page_template,
                                        const std::vector<std::uint8_t>& packed_image,
                                        const intro::ExitLine& exit_line, std::string_view title,
                                        std::string_view file_name, const std::string& name) {
    const std::vector<std::uint8_t> bytes(page_template.begin(), page_template.end());
    auto d = read_description(bytes, name, Expect::page_template);
    if (!d) return d.error();
    struct Fill {
        std::size_t at, size;
        std::string value;
    };
    Fill fills[] = {{d->image_offset, d->image_size, base64(packed_image)},
                    {d->exit_line_offset, d->exit_line_size,
                     base64(std::vector<std::uint8_t>(exit_line.begin(), exit_line.end()))},
                    {d->title_offset, d->title_size, html_escape(title)},
                    {d->program_offset, d->program_size, {}}};
    // The program record's base64 has one width, so the page's size is known before it is
    // written.
    const std::size_t end = page_template.size() - machine::description_size;
    std::size_t page_size = end + (page_program_record_size + 2) / 3 * 4;
    // The program's value is still empty here, so for it the loop only takes off the mark; its (16
    // + 2) / 3 * 4 = 24 characters are already counted above.
    for (const Fill& f : fills) page_size = page_size + f.value.size() - f.size;
    const std::string dos_name = vpc::dos_file_name(file_name);
    std::vector<std::uint8_t> program(page_program_record_size, 0);
    // A name longer than 12 bytes is cut; a shorter one keeps the zeros behind it as padding.
    std::copy_n(dos_name.begin(), std::min(dos_name.size(), page_program_name_size),
                program.begin());
    for (std::size_t i = 0; i < 4; ++i)
        program[page_program_name_size + i] = std::uint8_t(page_size >> (8 * i));
    fills[3].value = base64(program);
    // The loop below walks forward through the template, so the marks must come in ascending
    // order, or f.at - from would wrap. Sorting also ends the use of fixed indexes: fills[3] must
    // have its value before this.
    std::sort(std::begin(fills), std::end(fills),
              [](const Fill& a, const Fill& b) { return a.at < b.at; });
    std::string page;
    std::size_t from = 0;
    for (const Fill& f : fills) {
        page.append(page_template.substr(from, f.at - from));
        page += f.value;
        from = f.at + f.size;
    }
    page.append(page_template.substr(from, end - from));
    return page;
}

}  // namespace targets
