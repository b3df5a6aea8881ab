// Running a program as a user would, for tests of the command lines: its exit code and all
// that it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test_support {

struct Outcome {
    int code = -1;
    std::string out;  // standard output and standard error together
};

// Runs `command` through the shell.
inline Outcome run_command(const std::string& command) {
    Outcome o;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return o;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) o.out.append(buf.data(), n);
    const int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

#ifdef MARQUEE_BINARY_DIR
inline std::string marquee_program() {
    return std::string(MARQUEE_BINARY_DIR) + "/app/marquee";
}

// Runs `marquee ARGS`.
inline Outcome run_marquee(const std::string& args) {
    return run_command(marquee_program() + " " + args);
}
#endif

}  // namespace test_support
