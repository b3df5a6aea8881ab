#include "app/web_page.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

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

// The zlib stream of `size` bytes at `data`, as the page's DecompressionStream('deflate')
// reads it.
std::vector<std::uint8_t> deflate(const void* data, std::size_t size) {
    uLongf length = compressBound(uLong(size));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, static_cast<const Bytef*>(data), uLong(size),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    out.resize(length);
    return out;
}

bool replace_once(std::string& text, std::string_view mark, std::string_view value) {
    const std::size_t at = text.find(mark);
    if (at == std::string::npos || text.find(mark, at + 1) != std::string::npos) return false;
    text.replace(at, mark.size(), value);
    return true;
}

}  // namespace

bool is_web_page_name(const std::string& output) {
    std::string ext = fs::path(output).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".html" || ext == ".htm";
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
                                        const intro::IntroData& data, std::string_view title) {
    std::string page(page_template);
    const std::vector<std::uint8_t> packed = deflate(&data, intro::intro_data_size);
    if (packed.empty()) return base::Error{"", 0, 0, "cannot compress the data set"};
    // The image first: its base64 cannot hold a mark, a title could.
    if (!replace_once(page, page_image_mark, base64(packed)) ||
        !replace_once(page, page_title_mark, html_escape(title))) {
        return base::Error{"", 0, 0,
                           "is not a page template: it must hold " + std::string(page_image_mark) +
                               " and " + std::string(page_title_mark) + " once each"};
    }
    return page;
}

}  // namespace app
