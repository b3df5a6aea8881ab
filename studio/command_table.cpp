// The command language's table for the studio's editor (completion and hover help): each
// command's letters and the arguments the reader takes (scroller/commands.hpp), with what the
// command does, the names and the ranges that `check` holds them to. JSON in a byte array that
// toolkit_bytes_* reads and frees, as the toolkit's other results.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/script_check.hpp"
#include "base/json.hpp"
#include "scroller/commands.hpp"

extern "C" EMSCRIPTEN_KEEPALIVE std::vector<std::uint8_t>* toolkit_commands() {
    std::string out = "[";
    for (int g = 0; g < scroller::group_count; ++g) {
        const char* letters = scroller::command_letters[g];
        // Group M has no command letter: "[M n]".
        const int count = letters[0] ? int(std::char_traits<char>::length(letters)) : 1;
        for (int l = 0; l < count; ++l) {
            if (out.size() > 1) out += ',';
            out += "{\"group\":\"";
            out += scroller::group_letters[g];
            out += "\",\"letter\":\"";
            if (letters[0]) out += letters[l];
            out += "\",\"help\":";
            base::append_json_string(out, authoring::command_help(g, l));
            out += ",\"arguments\":[";
            const bool pattern = g == int(scroller::Group::text) && l == scroller::tg_letter;
            const int n = pattern ? 1 : scroller::argument_counts[g][l];
            for (int i = 0; i < n; ++i) {
                const authoring::ArgumentInfo a = authoring::argument_info(g, l, i);
                if (i) out += ',';
                // An argument check does not name has no range of its own.
                out += a.what ? "{\"what\":\"" + std::string(a.what) +
                                    "\",\"lo\":" + std::to_string(a.lo) +
                                    ",\"hi\":" + std::to_string(a.hi) + '}'
                              : std::string("{\"what\":null,\"lo\":null,\"hi\":null}");
            }
            // [Tg]: the pattern's length of colours follows its first argument.
            out += "],\"more\":";
            out += pattern ? "\"the pattern's length of colours\"" : "null";
            out += '}';
        }
    }
    out += ']';
    return new std::vector<std::uint8_t>(out.begin(), out.end());
}
