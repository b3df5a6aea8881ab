#include "targets/web_page.hpp"

#include <algorithm>

namespace targets {
namespace {

bool replace_once(std::string& text, std::string_view mark, std::string_view value) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos || text.find(mark, at + 1) != std::string::npos) return false;
    text.replace(at, mark.size(), value);
    return true;
}

}  // namespace

std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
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
                                        std::string_view title) {
    std::string page(page_template);
    // The image first: its base64 cannot hold a mark, a title could.
    if (!replace_once(page, page_image_mark, base64(packed_image)) ||
        !replace_once(page, page_title_mark, html_escape(title))) {
        return base::Error{"", 0, 0,
                           "is not a page template: it must hold " + std::string(page_image_mark) +
                               " and " + std::string(page_title_mark) + " once each"};
    }
    return page;
}

}  // namespace targets
