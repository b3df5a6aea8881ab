/*
 * Compresses the raw bytes of the intro's data set with zlib and passes them, with the texts, to
 * the page builder in targets. A compression failure ends the work before the template is looked
 * at.
 */
#include "app/web_page.hpp"

#include <zlib.h>

#include <vector>

#include "targets/web_page.hpp"

namespace app {
namespace {

// The zlib stream of `size` bytes at `data`, as the page's DecompressionStream('deflate')
// reads it.
std::vector<std::uint8_t> deflate(const void* data, std::size_t size) {
    // `length` goes in as the room available, enough for the worst case, and comes back as the
    // bytes written.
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

base::Result<std::string> make_web_page(std::string_view page_template,
                                        const intro::IntroData& data,
                                        const intro::ExitLine& exit_line, std::string_view title,
                                        std::string_view file_name) {
    const std::vector<std::uint8_t> packed = deflate(&data, intro::intro_data_size);
    // A zlib stream has at least a header and a checksum, so empty can only mean failure.
    if (packed.empty()) return base::Error{"", 0, 0, "cannot compress the data set"};
    return targets::make_web_page(page_template, packed, exit_line, title, file_name, "");
}

}  // namespace app
