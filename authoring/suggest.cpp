/*
 * Fills an edit-distance table for the word against one known name after another, and keeps a
 * running best and a tie flag that together decide whether there is a suggestion.
 */
#include "authoring/suggest.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace authoring {
namespace {

// Optimal string alignment distance, letters compared without case.
std::size_t edits(std::string_view a, std::string_view b) {
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs one edit on top of the prefixes before both letters:
            // "hte" to "the" gives 1, not 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

}  // namespace

std::optional<std::string> nearest_name(std::string_view word,
                                        std::span<const std::string_view> known) {
    const std::size_t limit = word.size() <= 4 ? 1 : word.size() / 3;
    std::optional<std::string> best;
    // One past the limit, so the strict comparison below admits names at the limit itself; a tie
    // flagged at this starting value is cleared by the first closer name.
    std::size_t best_edits = limit + 1;
    bool tie = false;
    for (std::string_view name : known) {
        // Exact match only: a name differing just in case scores 0 and is suggested.
        if (name == word) return std::nullopt;
        const std::size_t e = edits(word, name);
        if (e < best_edits) {
            best = std::string(name);
            best_edits = e;
            tie = false;
        } else if (e == best_edits) {
            tie = true;
        }
    }
    if (!best || tie) return std::nullopt;
    return best;
}

}  // namespace authoring
