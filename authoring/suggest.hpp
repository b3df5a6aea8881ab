// "Did you mean": the known name nearest to a mistyped one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace authoring {

// The one name of `known` within a few edits of `word` (insertions, deletions, substitutions
// and swaps of neighbours; at most one edit for words of up to 4 letters, at most a third of
// the word's length for longer ones; case counts as no edit), or nothing when `word` is one
// of `known`, none is near or two are equally near.
std::optional<std::string> nearest_name(std::string_view word,
                                        std::span<const std::string_view> known);

}  // namespace authoring
