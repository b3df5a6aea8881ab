#include "files/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace files {
namespace {

const char* kind_name(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string size_text(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

base::Result<int> open_input(const std::string& path, Pipes pipes) {
    const bool standard_input = path == "-" && pipes == Pipes::accept;
    const int fd = standard_input
                       ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                       : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return base::Error{path, 0, 0, std::string("cannot open: ") + std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return base::Error{path, 0, 0, std::string("cannot open: ") + std::strerror(e)};
    }
    const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(pipes == Pipes::accept && (pipe || standard_input))) {
        ::close(fd);
        std::string what = std::string("is ") + kind_name(st.st_mode) + ", not a regular file";
        if (pipes == Pipes::accept) what += " or a pipe";
        return base::Error{path, 0, 0, what};
    }
    if (!standard_input) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

base::Result<std::vector<std::uint8_t>> read_input_prefix(const std::string& path,
                                                          std::size_t max_bytes, Pipes pipes) {
    auto opened = open_input(path, pipes);
    if (!opened) return opened.error();
    const int fd = opened.value();
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    while (bytes.size() < max_bytes) {
        const std::size_t want = std::min(sizeof chunk, max_bytes - bytes.size());
        const ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return base::Error{path, 0, 0, std::string("cannot read: ") + std::strerror(e)};
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

base::Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_bytes,
                                                   Pipes pipes) {
    // One byte past the limit tells a file that is too long.
    auto read = read_input_prefix(path, max_bytes + 1, pipes);
    if (read && read.value().size() > max_bytes)
        return base::Error{path, 0, 0, "file is larger than " + size_text(max_bytes)};
    return read;
}

}  // namespace files
