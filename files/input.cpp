/*
 * Turns a path into a byte vector or an error that names the path. On disk, open_input checks the
 * type on the descriptor it has just opened, read_fd drains that descriptor and closes it on every
 * way out, and read_input puts a size check before and after the reading. FileSystem passes these
 * to callers through the Source interface. NamedFiles answers the same calls from a map held in
 * memory, with the size limit and some error texts shared, so a caller need not know which one it
 * has.
 */
#include "files/input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

// Whole multiples of 1048576 are given in MiB, all else in bytes: 16777216 gives "16 MiB", 1000000
// gives "1000000 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

base::Error too_large(const std::string& path, std::size_t max_bytes) {
    return base::Error{path, 0, 0, "file is larger than " + size_text(max_bytes)};
}

class FileSystem final : public Source {
  public:
    // The error_code overload does not throw on a failed lookup; such a path counts as missing.
    bool exists(const std::string& path) const override {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    }
    bool is_folder(const std::string& path) const override {
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    }
    base::Result<std::vector<std::uint8_t>> read(const std::string& path,
                                                 std::size_t max_bytes) const override {
        // Leaves the pipes argument at its default, so a FIFO named by a project is refused.
        return read_input(path, max_bytes);
    }
};

// The one key form for storing and looking up. Normalizing leaves a slash after a folder ("a/b/.."
// becomes "a/"), so trailing slashes are cut, except for the root "/".
std::string normal_name(const std::string& path) {
    std::string n = std::filesystem::path(path).lexically_normal().generic_string();
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    return n.empty() ? "." : n;
}

}  // namespace

base::Result<int> open_input(const std::string& path, Pipes pipes) {
    // With pipes refused, "-" is an ordinary file name.
    const bool standard_input = path == "-" && pipes == Pipes::accept;
    // Standard input is duplicated, to a number of at least 3, so that the caller can close the
    // result like any other and descriptor 0 stays open.
    const int fd = standard_input
                       ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                       : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return base::Error{path, 0, 0, std::string("cannot open: ") + std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, as close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        return base::Error{path, 0, 0, std::string("cannot open: ") + std::strerror(e)};
    }
    const bool pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    // Standard input passes whatever its type, a terminal for instance; a named path must be a
    // regular file, a FIFO or a socket.
    if (!S_ISREG(st.st_mode) && !(pipes == Pipes::accept && (pipe || standard_input))) {
        ::close(fd);
        std::string what = std::string("is ") + kind_name(st.st_mode) + ", not a regular file";
        if (pipes == Pipes::accept) what += " or a pipe";
        return base::Error{path, 0, 0, what};
    }
    // A pipe is read blocking, as it fills. A regular file stays non-blocking: a file on disk
    // reads the same either way, and one that only looks regular and waits for data that may
    // never come (/proc/kmsg) fails instead of hanging the run.
    if (!standard_input && pipe) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

namespace {

// Up to `max_bytes` of the open file `fd`, which it closes.
base::Result<std::vector<std::uint8_t>> read_fd(int fd, const std::string& path,
                                                std::size_t max_bytes) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    while (bytes.size() < max_bytes) {
        // Never asks past the limit: with 100000 allowed and a full first chunk of 65536, the
        // second read asks for 34464.
        const std::size_t want = std::min(sizeof chunk, max_bytes - bytes.size());
        const ssize_t n = ::read(fd, chunk, want);
        // A signal interrupted the read before any data came; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            if (e == EAGAIN || e == EWOULDBLOCK)
                return base::Error{path, 0, 0,
                                   "cannot read: it has nothing to read now (a file that waits "
                                   "for data, not one that holds it)"};
            return base::Error{path, 0, 0, std::string("cannot read: ") + std::strerror(e)};
        }
        // End of the file, or every writer has closed the pipe. A short read is not the end, so
        // the loop goes on until this.
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

base::Result<std::vector<std::uint8_t>> read_input_prefix(const std::string& path,
                                                          std::size_t max_bytes, Pipes pipes) {
    auto opened = open_input(path, pipes);
    if (!opened) return opened.error();
    return read_fd(opened.value(), path, max_bytes);
}

base::Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_bytes,
                                                   Pipes pipes) {
    auto opened = open_input(path, pipes);
    if (!opened) return opened.error();
    // A regular file's size is known before anything is read.
    struct stat st {};
    // Only an early way out: a file that reports too small a size, as many in /proc report 0, is
    // still caught by the count after reading.
    if (::fstat(opened.value(), &st) == 0 && S_ISREG(st.st_mode) &&
        std::uintmax_t(st.st_size) > max_bytes) {
        ::close(opened.value());
        return too_large(path, max_bytes);
    }
    // One byte past the limit tells a file that grew, or a pipe, that is too long.
    auto read = read_fd(opened.value(), path, max_bytes + 1);
    // With a limit of 100, up to 101 bytes are read: 100 pass, 101 are refused.
    if (read && read.value().size() > max_bytes) return too_large(path, max_bytes);
    return read;
}

const Source& file_system() {
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static const FileSystem source;
    return source;
}

void NamedFiles::add(const std::string& name, std::vector<std::uint8_t> bytes) {
    // A second file with the same normal name replaces the first.
    files_[normal_name(name)] = std::move(bytes);
}

bool NamedFiles::exists(const std::string& path) const {
    return files_.count(normal_name(path)) || is_folder(path);
}

bool NamedFiles::is_folder(const std::string& path) const {
    const std::string n = normal_name(path);
    // Needs its own case: normal names do not begin with "./", so the search below would miss it.
    if (n == ".") return true;
    // The slash keeps "ab" from counting as a folder because of "abc/x".
    const std::string folder = n + "/";
    // The map is sorted, so names beginning with the prefix stand together from this point and
    // looking at one is enough. With "a.txt" and "a/b" stored, "a/" lands on "a/b".
    auto it = files_.lower_bound(folder);
    return it != files_.end() && it->first.compare(0, folder.size(), folder) == 0;
}

base::Result<std::vector<std::uint8_t>> NamedFiles::read(const std::string& path,
                                                         std::size_t max_bytes) const {
    auto it = files_.find(normal_name(path));
    if (it == files_.end()) {
        if (is_folder(path)) return base::Error{path, 0, 0, "is a folder, not a regular file"};
        return base::Error{path, 0, 0, "cannot open: No such file or directory"};
    }
    if (it->second.size() > max_bytes) return too_large(path, max_bytes);
    return it->second;
}

}  // namespace files
