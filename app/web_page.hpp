// `marquee build -o NAME.html`: the intro as one web page. The page template (made by the web
// build, frontends/web) holds the web host, its wasm and its script; the page is the template
// with the data set (deflated, as base64) and the intro's name as its title put in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "intro/record.hpp"

namespace app {

// Where the template has the data set and the title.
inline constexpr std::string_view page_image_mark = "@MARQUEE_IMAGE@";
inline constexpr std::string_view page_title_mark = "@MARQUEE_TITLE@";
// The template's file name, beside the marquee program (a companion program's place).
inline constexpr char web_template_name[] = "marquee_web.html";

// Whether `output` names a web page: .html or .htm, in any case.
bool is_web_page_name(const std::string& output);

// `text` with &, <, > and " as character references.
std::string html_escape(std::string_view text);

// The page: `page_template` with `data` and `title` put in. A template without each mark
// exactly once is refused.
base::Result<std::string> make_web_page(std::string_view page_template,
                                        const intro::IntroData& data, std::string_view title);

}  // namespace app
