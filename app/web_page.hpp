// `marquee build -o NAME.html`: the intro as one web page, targets/web_page.hpp's page with the
// data set deflated as the page's DecompressionStream('deflate') reads it.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "intro/exit_line.hpp"
#include "intro/record.hpp"

namespace app {

// The template's file name, beside the marquee program (a companion program's place).
inline constexpr char web_template_name[] = "marquee_web.html";

// The page: `page_template` with `data`, `exit_line` (scrambled), `title` and the page's own
// listing on the start screen (`file_name`, the page's file name, and its size) put in. A
// template without each mark exactly once is refused.
base::Result<std::string> make_web_page(std::string_view page_template,
                                        const intro::IntroData& data,
                                        const intro::ExitLine& exit_line, std::string_view title,
                                        std::string_view file_name);

}  // namespace app
