// Arbitrary bytes as a project's UTF-8 scroll text: converted to code page 437, put in the
// ScrollText slot with its end marker as the build does, and checked command by command.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "authoring/script_check.hpp"
#include "authoring/text_import.hpp"
#include "intro/embedded.hpp"
#include "intro/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view utf8(reinterpret_cast<const char*>(bytes), size);
    auto converted = authoring::convert_text(utf8, "fuzz.txt");
    const authoring::ScriptText* text = &converted;
    static auto data = std::make_unique<intro::IntroData>();
    std::memcpy(data.get(), &intro::embedded_image.data, sizeof *data);
    auto& slot = data->scroll_text;
    slot.fill(0);
    const std::size_t marker = sizeof intro::end_marker - 1;
    if (text->bytes.size() + marker > slot.size()) return 0;  // the build refuses it
    std::copy(text->bytes.begin(), text->bytes.end(), slot.begin());
    std::memcpy(slot.data() + text->bytes.size(), intro::end_marker, marker);
    (void)authoring::check_script(*data, *text);
    return 0;
}
