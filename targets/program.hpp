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
