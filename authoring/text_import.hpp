// The scroll text of a project: a UTF-8 file whose characters become code page 437 glyph
// codes, one byte each, with the place in the file of every byte kept for diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/result.hpp"
#include "files/input.hpp"

namespace authoring {

struct SourcePosition {
    int line = 0;    // 1-based
    int column = 0;  // 1-based, counted in characters
};

struct ScriptText {
    std::string file;
    // Code page 437 bytes, without the end marker that the build appends.
    std::vector<std::uint8_t> bytes;
    // Where each byte came from.
    std::vector<SourcePosition> positions;
    // The position just past the last character, for what the build appends.
    SourcePosition end;
    // Every character that code page 437 cannot show and every byte that is not UTF-8, in
    // file order. Each stands in `bytes` as a '?', so that the rest of the text can still be
    // checked.
    std::vector<Error> faults;
};

// Converts UTF-8 text. A byte order mark at the start is skipped. Each line break (LF, CR LF
// or CR) becomes one space, since the scroller has no lines; line breaks at the very end of the
// file are dropped. A character that code page 437 cannot show is a fault at its line and
// column; so is a byte that is not part of a UTF-8 sequence. The faults are listed in
// `ScriptText::faults`: a text with faults is still converted, for the other checks.
ScriptText convert_text(std::string_view utf8, const std::string& file);

// Reads and converts a text file.
Result<ScriptText> import_text(const std::string& path,
                               const files::Source& source = files::file_system());

// The most that a whole-file reader reads: far above any file a project names or any built
// intro, so that an endless pipe is refused instead of filling memory for ever.
inline constexpr std::size_t max_file_bytes = std::size_t(64) << 20;

// Reads a whole regular file into bytes (files/input.hpp: a FIFO, device or folder is refused
// without waiting on it); an error names the file.
Result<std::vector<std::uint8_t>> read_file_bytes(
    const std::string& path, const files::Source& source = files::file_system());

}  // namespace authoring
