/*
 * Sorts an output path into a kind of output by the extension of its last part, from the text
 * alone and without looking at the disk.
 */
#include "app/output_name.hpp"

#include <cctype>

namespace app {

OutputName output_name(const std::string& output) {
    OutputName n;
    const std::size_t slash = output.find_last_of('/');
    const std::string file = slash == std::string::npos ? output : output.substr(slash + 1);
    if (file.empty() || file == "." || file == "..") return n;  // a folder: refused on opening
    if (file.back() == '.') {
        n.error =
            "the name ends with a dot, which names no kind of output: end it with .html, "
            ".exe or .mqi, or with no dot for a native program";
        return n;
    }
    // The last dot counts: "my.demo.EXE" gives "exe" once lowered, and ".html" gives "html".
    const std::size_t dot = file.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    // The cast matters for bytes above 127, which are negative where char is signed and outside
    // what tolower accepts.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "html" || ext == "htm") {
        n.kind = OutputKind::web;
    } else if (ext == "exe") {
        n.kind = OutputKind::dos;
    } else if (ext == "mqi") {
        n.kind = OutputKind::image;
    }
    if (file.front() == '.')
        n.warning = "a hidden name (it begins with a dot): folder listings leave it out";
    return n;
}

}  // namespace app
