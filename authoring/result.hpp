// The findings of `marquee check`, and the error values that the tools pass on (base/).
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"

namespace authoring {

using base::Error;
using base::Ok;
using base::Result;

// A finding of `marquee check`: an error stops a build, a warning does not.
enum class Severity { warning, error };

struct Diagnostic {
    Severity severity = Severity::error;
    Error where;

    // "file:line:column: error: message".
    std::string text() const {
        Error e = where;
        e.message = std::string(severity == Severity::error ? "error: " : "warning: ") + e.message;
        return e.text();
    }
};

using Diagnostics = std::vector<Diagnostic>;

inline bool has_errors(const Diagnostics& d) {
    for (const auto& x : d)
        if (x.severity == Severity::error) return true;
    return false;
}

}  // namespace authoring
