// The intro as one web page: the page template (made by the web build, frontends/web) with the
// packed data set, as base64, and the intro's name as its title put in. Bytes in, bytes out.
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

// `text` with &, <, > and " as character references.
std::string html_escape(std::string_view text);
// Standard base64 with padding.
std::string base64(const std::vector<std::uint8_t>& bytes);

// The page: `page_template` with `packed_image` (the data set as the page unpacks it),
// `exit_line` (scrambled) and `title` put in where the template's description
// (targets/description.hpp) places its marks; the page ends where the description begins. A
// template whose description is missing or does not verify is refused with the reason, naming
// `name`.
base::Result<std::string> make_web_page(std::string_view page_template,
                                        const std::vector<std::uint8_t>& packed_image,
                                        const intro::ExitLine& exit_line, std::string_view title,
                                        const std::string& name);

}  // namespace targets
