// Errors as values: a message that names the file and, where known, the line and column or
// the field. For the tools and for what the intro's host side reads and writes (images, built
// intros); the intro core itself has no errors to give.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace base {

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

}  // namespace base
