// A bound on the keys of a TOML text, checked before the TOML reader sees it. The reader
// follows a dotted key (`a.b.c = 1`) or a table name (`[a.b.c]`) one part a call deeper, so a
// key of tens of thousands of parts overflows the stack; it caps nested arrays and inline
// tables, not keys. This scan gives keys the same cap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "authoring/result.hpp"

namespace authoring {

// The reader's own cap on nested arrays and inline tables, and so on the parts of a key.
inline constexpr int max_toml_key_parts = 256;

// Every dotted chain of more than max_toml_key_parts parts outside strings and comments, at
// the line and column where it starts; none for a text within the bound. The scan is linear
// and needs no valid TOML: what it cannot read is left for the reader to report.
std::vector<Error> overlong_toml_keys(std::string_view text, const std::string& file);

}  // namespace authoring
