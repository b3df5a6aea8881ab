// The starter project of `marquee new` for the studio, from the same source: its text files
// as JSON ({"name": "text", ...}) and its picture's pixels (RGB, rows top to bottom, with the
// width and height in the first two 32-bit little-endian words), which the page writes as
// picture.png. Byte arrays that toolkit_bytes_* reads and frees.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/starter_project.hpp"
#include "base/json.hpp"

extern "C" EMSCRIPTEN_KEEPALIVE std::vector<std::uint8_t>* toolkit_starter_files() {
    std::string out = "{";
    for (const authoring::StarterFile& f : authoring::starter_files()) {
        if (out.size() > 1) out += ',';
        base::append_json_string(out, f.name);
        out += ':';
        base::append_json_string(out, f.text);
    }
    out += '}';
    return new std::vector<std::uint8_t>(out.begin(), out.end());
}

extern "C" EMSCRIPTEN_KEEPALIVE std::vector<std::uint8_t>* toolkit_starter_picture() {
    const authoring::StarterPicture p = authoring::starter_picture();
    auto* out = new std::vector<std::uint8_t>(8);
    for (int i = 0; i < 4; ++i) {
        (*out)[i] = std::uint8_t(std::uint32_t(p.width) >> (8 * i));
        (*out)[4 + i] = std::uint8_t(std::uint32_t(p.height) >> (8 * i));
    }
    out->insert(out->end(), p.rgb.begin(), p.rgb.end());
    return out;
}
