// The intro as one web page: the page template (made by the web build, frontends/web) with the
// packed data set, as base64, the intro's name as its title and the program its start screen
// lists put in. Bytes in, bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "intro/exit_line.hpp"

namespace targets {

// Where the template has the data set and the title.
inline constexpr std::string_view page_image_mark = "@MARQUEE_IMAGE@";
inline constexpr std::string_view page_title_mark = "@MARQUEE_TITLE@";
// The scrambled exit line (intro/exit_line.hpp) as base64, in a data block that the page hands
// to the program at start-up.
inline constexpr std::string_view page_exit_line_mark = "@MARQUEE_EXIT_LINE@";
// The program that the page's start screen lists (machine/virtual/start_program.hpp), as base64
// in a data block that the page hands to the program: a record of the name in 8.3 form,
// NUL-padded to 12 bytes, then the size in bytes, 32 bits low byte first. The record has one
// width whatever it holds, so that the size it gives, the page's own, is the size of the page
// that holds it.
inline constexpr std::string_view page_program_mark = "@MARQUEE_PROGRAM@";
inline constexpr std::size_t page_program_name_size = 12;
inline constexpr std::size_t page_program_record_size = page_program_name_size + 4;

// `text` with &, <, > and " as character references.
std::string html_escape(std::string_view text);
// Standard base64 with padding.
std::string base64(const std::vector<std::uint8_t>& bytes);

// The page: `page_template` with `packed_image` (the data set as the page unpacks it),
// `exit_line` (scrambled), `title` and the program its start screen lists (the page itself:
// `file_name`, the page's file name, in 8.3 form, and the page's size) put in where the
// template's description (targets/description.hpp) places its marks; the page ends where the
// description begins. A template whose description is missing or does not verify is refused
// with the reason, naming `name`.
base::Result<std::string> make_web_page(std::string_view page_template,
                                        const std::vector<std::uint8_t>& packed_image,
                                        const intro::ExitLine& exit_line, std::string_view title,
                                        std::string_view file_name, const std::string& name);

}  // namespace targets
