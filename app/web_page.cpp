#include "app/web_page.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "targets/web_page.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool is_web_page_name(const std::string& output) {
    std::string ext = fs::path(output).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".html" || ext == ".htm";
}

base::Result<std::string> make_web_page(std::string_view page_template,
                                        const intro::IntroData& data, std::string_view title) {
    const std::vector<std::uint8_t> packed = deflate(&data, intro::intro_data_size);
    if (packed.empty()) return base::Error{"", 0, 0, "cannot compress the data set"};
    return targets::make_web_page(page_template, packed, title);
}

}  // namespace app
