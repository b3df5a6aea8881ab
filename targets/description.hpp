// A program's or page template's description (machine/program_layout.hpp): written once by the
// build step that makes the program, read and verified by every tool that takes a program or
// a template as input. Bytes in, bytes out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "machine/program_layout.hpp"

namespace targets {

using machine::ProgramDescription;
using machine::ProgramKind;

// "native program", "DOS program", "web page template".
std::string kind_name(ProgramKind kind);

// The CRC-32 of `size` bytes (the common polynomial, reflected, as zlib's crc32).
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size);

// The CRC-32 of a file's program part: every byte outside what a build may change
// (machine/program_layout.hpp).
std::uint32_t program_checksum(const std::vector<std::uint8_t>& file, const ProgramDescription& d);

// `file` (a freshly linked program or an assembled template, with no description yet) with its
// description appended: the data set found by its marker, the exit line by its scrambled
// bytes and a template's marks, each exactly once. A file that already ends with a
// description has it replaced. `name` names the file in the errors.
base::Result<std::vector<std::uint8_t>> describe(std::vector<std::uint8_t> file, ProgramKind kind,
                                                 const std::string& name);

// Whether `file` ends with a description's magic (not yet whether it verifies).
bool ends_with_description(const std::vector<std::uint8_t>& file);

// What a caller takes: an intro program (native or DOS) or a web page template.
enum class Expect { program, page_template };

// The description at the end of `file`, verified: magic, version and kind; the parts inside
// the file and apart; the kind's own frame (an MZ header that agrees with the file, an ELF
// header, a template's marks); the checksum. Every error names `name` and says what is wrong.
base::Result<ProgramDescription> read_description(const std::vector<std::uint8_t>& file,
                                                  const std::string& name, Expect expect);

}  // namespace targets
