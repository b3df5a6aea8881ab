// A built intro program (the native player or the DOS program, or a copy of one): the data set
// read from its bytes, and another data set put in its place, where its description
// (targets/description.hpp) places it. Bytes in, bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "targets/description.hpp"

namespace targets {

// The MZ header's size words of a DOS program whose load module ends at `load_end`, and its
// allocation words, so that the memory it asks for still ends at its start-up stack's top.
void set_mz_sizes(std::vector<std::uint8_t>& file, std::size_t load_end);

// A freshly linked DOS program (machine/dos/dos.ld, no description yet) with its near part
// packed: the MZ header's bytes 28..31 give the file offset of the near store, there the
// plain size of the code and data and their bytes; they become the packed size and the
// packed stream (pack/pack.hpp), which start-up unpacks in place (machine/dos/start.s). The
// rest of the file follows them, and the MZ header's sizes follow the file.
base::Result<std::vector<std::uint8_t>> pack_near_part(const std::vector<std::uint8_t>& linked,
                                                       const std::string& name);

// The packed form of a data set as a program stores it: a machine::PackedImageHeader, then the
// packed stream (pack/pack.hpp).
std::vector<std::uint8_t> packed_image(const intro::IntroData& data);

// The data set of a built intro (plain or packed, as its description says), once its description is
// verified; `name` names the program in the errors.
base::Result<std::unique_ptr<intro::IntroData>> read_program(
    const std::vector<std::uint8_t>& program, const std::string& name);
// The exit line of a built intro as it holds it (scrambled), where its description places it;
// `program` must have a verified description.
intro::ExitLine stored_exit_line_of(const std::vector<std::uint8_t>& program,
                                    const ProgramDescription& d);
// `program` with `data` in place of its data set and `exit_line` (scrambled) in place of its
// exit line, in the program's form; the same errors. A
// plain image keeps the program's size; a packed one sets it, and the MZ header's sizes and
// the description follow. The description stays true either way.
base::Result<base::Ok> patch_program(std::vector<std::uint8_t>& program,
                                     const intro::IntroData& data, const intro::ExitLine& exit_line,
                                     const std::string& name);

}  // namespace targets
