// Errors as values for the tools: a message that names the file and, where known, the line
// and column or the field.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace authoring {

struct Error {
    std::string file;
    int line = 0;    // 1-based; 0 when the error is about the whole file
    int column = 0;  // 1-based; 0 when unknown
    std::string message;

    // "file:line:column: message", leaving out what is unknown.
    std::string text() const {
        std::string s = file;
        if (line > 0) {
            s += ':';
            s += std::to_string(line);
            if (column > 0) {
                s += ':';
                s += std::to_string(column);
            }
        }
        s += ": ";
        s += message;
        return s;
    }
};

template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, Error> v_;
};

struct Ok {};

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
