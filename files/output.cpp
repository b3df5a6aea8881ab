#include "files/output.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

#include "files/cleanup.hpp"

namespace files {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t random_letters = 10;

std::string random_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[random_letters];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        // No entropy source: the time and the process still make collisions unlikely, and
        // exclusive creation makes them harmless.
        const auto seed =
            std::uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^
            std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = std::uint8_t(seed >> (i * 6));
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

// ".NAME.XXXXXXXXXX" beside the target, NAME cut so that the whole stays within NAME_MAX.
std::string temporary_beside(const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string name = target.filename().string();
    const std::size_t room = NAME_MAX - 2 - random_letters;
    return (dir / ("." + name.substr(0, room) + "." + random_name())).string();
}

std::string reason(int error) {
    if (error == ENOENT) return "its folder does not exist";
    return std::strerror(error);
}

// Where an output named `path` really goes. A link as the last part of the name is followed, so
// that the file it points to is replaced and the link kept, unless the link sits in a shared
// sticky folder and belongs to another user (the rule the kernel applies to opening such links:
// someone else's link there must not steer this program's writes). A link to an open file of
// this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N) gives that descriptor, to be written
// in place as the shell's redirection meant.
struct Resolved {
    std::string path;
    int descriptor = -1;
    std::string error;
};

int own_descriptor(const std::string& link) {
    const std::string self = "/proc/self/fd/",
                      mine = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& prefix : {self, mine, std::string("/dev/fd/")}) {
        if (link.rfind(prefix, 0) != 0 || link.size() == prefix.size()) continue;
        const std::string digits = link.substr(prefix.size());
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        return std::stoi(digits);
    }
    return -1;
}

Resolved resolve(const std::string& path) {
    fs::path at(path);
    for (int hop = 0; hop < 40; ++hop) {
        if (const int fd = own_descriptor(at.string()); fd >= 0) return {at.string(), fd, {}};
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {at.string(), -1, {}};
        const fs::path dir = at.parent_path().empty() ? fs::path(".") : at.parent_path();
        struct stat ds {};
        if (::stat(dir.c_str(), &ds) == 0 && (ds.st_mode & S_ISVTX) && (ds.st_mode & S_IWOTH) &&
            st.st_uid != ::geteuid() && st.st_uid != ds.st_uid) {
            return {{},
                    -1,
                    path +
                        ": cannot write: a link of another user in a shared folder; nothing "
                        "written"};
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return {at.string(), -1, {}};
        const fs::path next(std::string(buf, std::size_t(n)));
        at = next.is_absolute() ? next : dir / next;
    }
    return {{}, -1, path + ": cannot write: too many levels of links"};
}

// A stream socket at `path`, connected; -1 with errno set when none listens there.
int connect_to(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

}  // namespace

TargetKind target_kind(const std::string& path) {
    struct stat st {};
    const int r = path == "-" ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st);
    if (r != 0) {
        // A dangling link is replaced like a missing file; other failures show when opening.
        return TargetKind::absent;
    }
    if (path == "-") return TargetKind::stream;
    if (S_ISREG(st.st_mode)) return TargetKind::regular;
    if (S_ISDIR(st.st_mode)) return TargetKind::folder;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return TargetKind::stream;
    return TargetKind::other;
}

namespace {

// The folder that `target` goes in, opened; -1 with errno set when it cannot be.
int open_folder_of(const fs::path& target) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A name for `name` in the open folder `dir` that this process and the programs it starts can
// open, and that follows the folder when it moves; the plain path where /proc is missing.
std::string name_in(int dir, const std::string& name, const std::string& fallback) {
    if (::access("/proc/self/fd", X_OK) != 0) return fallback;
    return "/proc/self/fd/" + std::to_string(dir) + "/" + name;
}

// Flushes the file `name` in `dir` to the disk; gives errno, 0 on success.
int sync_file_at(int dir, const std::string& name) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    const int r = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    return r == 0 ? 0 : e;
}

// A folder's entries reach the disk: after a rename, so that the new name survives a power
// loss. Some file systems cannot sync a folder (EINVAL); the rename itself has been done.
void sync_folder(int dir) {
    if (dir >= 0) ::fsync(dir);
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The identities of the regular files among `paths`, links followed.
std::vector<std::pair<FileId, std::string>> input_ids(const std::vector<std::string>& paths) {
    std::vector<std::pair<FileId, std::string>> ids;
    for (const std::string& p : paths) {
        struct stat st {};
        if (!p.empty() && p != "-" && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ids.push_back({{st.st_dev, st.st_ino}, p});
    }
    return ids;
}

// The names in the open folder `dir` that `keep` selects.
std::vector<std::string> names_at(int dir, bool (*keep)(const char* name)) {
    std::vector<std::string> names;
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 3);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!keep || keep(e->d_name)) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

}  // namespace

Output::~Output() {
    discard();
}

std::string Output::open(const std::string& path, const OutputRules& rules) {
    discard();
    path_ = path;
    temp_.clear();
    stream_ = closed_ = false;
    if (path.empty()) {
        return rules.stream_refusal.empty()
                   ? "an output needs a file name (or - for standard output)"
                   : "an output needs a file name";
    }
    const Resolved where = path == "-" ? Resolved{path, STDOUT_FILENO, {}} : resolve(path);
    if (!where.error.empty()) return where.error;
    if (where.descriptor >= 0) {
        if (!rules.stream_refusal.empty()) return path + ": " + rules.stream_refusal;
        fd_ = ::fcntl(where.descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0) return path + ": cannot write: " + std::strerror(errno);
        stream_ = true;
        return {};
    }
    switch (target_kind(where.path)) {
        case TargetKind::folder:
            return path + ": cannot write: is a folder";
        case TargetKind::other:
            return path + ": cannot write: neither a file, a pipe nor a character device";
        case TargetKind::stream: {
            if (!rules.stream_refusal.empty()) return path + ": " + rules.stream_refusal;
            // A FIFO is opened without waiting for a reader; with none the open fails at once.
            // A socket is connected to, as a stream.
            struct stat before {};
            if (::stat(where.path.c_str(), &before) == 0 && S_ISSOCK(before.st_mode)) {
                fd_ = connect_to(where.path);
            } else {
                fd_ = ::open(where.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            }
            if (fd_ < 0) {
                return path + ": cannot write: " +
                       (errno == ENXIO || errno == ECONNREFUSED ? std::string("nothing reads there")
                                                                : reason(errno));
            }
            struct stat st {};
            if (::fstat(fd_, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
                discard();
                return path + ": cannot write: it changed while being opened";
            }
            const int flags = ::fcntl(fd_, F_GETFL);
            if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
            stream_ = true;
            return {};
        }
        case TargetKind::absent:
        case TargetKind::regular:
            break;
    }
    const fs::path target(where.path);
    if (target.filename().empty()) return path + ": cannot write: names a folder";
    // The folder stays open: the temporary is made, renamed and removed in it wherever it is
    // moved meanwhile.
    dir_ = open_folder_of(target);
    if (dir_ < 0) return path + ": cannot write: " + reason(errno);
    name_ = target.filename().string();
    folder_ = target.parent_path().string();
    SignalHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = fs::path(temporary_beside(target)).filename().string();
        fd_ = ::openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       rules.mode);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int e = errno;
        temp_.clear();
        close_fd(dir_);
        return path + ": cannot write: " + reason(e);
    }
    slot_ = track_file_at(dir_, temp_);
    return {};
}

std::string Output::temp_path() const {
    if (temp_.empty()) return {};
    return name_in(dir_, temp_, (fs::path(folder_) / temp_).string());
}

std::string Output::close() {
    if (fd_ < 0 || closed_) return {};
    closed_ = true;
    const int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) return path_ + ": cannot write: " + std::strerror(errno);
    return {};
}

std::string Output::commit() {
    // On the disk before it takes the target's name: after a power loss the target is the old
    // file or the whole new one, never an empty one. Through the open descriptor when there is
    // one (the file's mode may forbid reading it); by name when a program wrote it.
    int unsynced = 0;
    if (!stream_ && !temp_.empty() && fd_ >= 0 && !closed_ && ::fsync(fd_) != 0) unsynced = errno;
    const bool by_name = closed_;
    std::string err = close();
    if (!err.empty()) {
        discard();
        return err;
    }
    if (stream_ || temp_.empty()) return {};
    if (unsynced == 0 && by_name) unsynced = sync_file_at(dir_, temp_);
    if (unsynced != 0) {
        discard();
        return path_ + ": cannot write: " + std::strerror(unsynced);
    }
    {
        SignalHold hold;
        if (::renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
            err = path_ + ": cannot write: " + reason(errno);
        } else {
            temp_.clear();
            untrack(slot_);
            slot_ = -1;
        }
    }
    if (!err.empty()) {
        discard();
        return err;
    }
    sync_folder(dir_);
    close_fd(dir_);
    return err;
}

void Output::discard() {
    if (fd_ >= 0 && !closed_) ::close(fd_);
    fd_ = -1;
    closed_ = true;
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
    temp_.clear();
    untrack(slot_);
    slot_ = -1;
    close_fd(dir_);
}

OutputFolder::~OutputFolder() {
    discard();
}

std::string OutputFolder::replaced_input() const {
    if (target_ < 0 || !own_) return {};
    for (const std::string& name : names_at(target_, own_)) {
        struct stat st {};
        if (::fstatat(target_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        for (const auto& [id, input] : inputs_) {
            if (FileId{st.st_dev, st.st_ino} == id) {
                const std::string what = input == "/proc/self/exe" ? "this program" : input;
                return (fs::path(path_) / name).string() + ": is an input of this run (" + what +
                       "); nothing written";
            }
        }
    }
    return {};
}

std::string OutputFolder::open(const std::string& path, bool force,
                               bool (*is_own_file)(const char* name),
                               const std::vector<std::string>& inputs) {
    discard();
    path_ = path;
    own_ = is_own_file;
    force_ = force;
    if (path.empty()) return "an output folder needs a name";
    // The link rule of file outputs: another user's link in a shared sticky folder is refused.
    const Resolved where = resolve(path);
    if (!where.error.empty()) return where.error;
    if (where.descriptor >= 0) return path + ": not a folder";
    fs::path target(where.path);
    if (target.filename().empty()) target = target.parent_path();
    parent_ = open_folder_of(target);
    if (parent_ < 0) return path + ": cannot create the folder: " + reason(errno);
    name_ = target.filename().string();
    folder_ = target.parent_path().string();
    switch (target_kind(target.string())) {
        case TargetKind::folder: {
            target_ =
                ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (target_ < 0) return path + ": cannot write in the folder: " + reason(errno);
            if (!force && !names_at(target_, nullptr).empty()) {
                return path +
                       ": the folder holds files already; nothing written (--force replaces "
                       "the frames in it)";
            }
            if (::faccessat(parent_, name_.c_str(), W_OK, 0) != 0)
                return path + ": cannot write in the folder: " + reason(errno);
            inputs_ = input_ids(inputs);
            if (std::string err = replaced_input(); !err.empty()) return err;
            break;
        }
        case TargetKind::absent:
            break;
        default:
            return path + ": not a folder";
    }
    SignalHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = fs::path(temporary_beside(target)).filename().string();
        if (::mkdirat(parent_, temp_.c_str(), 0777) == 0) {
            slot_ = track_folder_at(parent_, temp_);
            temp_fd_ =
                ::openat(parent_, temp_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (temp_fd_ >= 0) return {};
            break;
        }
        if (errno != EEXIST) break;
    }
    const int e = errno;
    discard();
    return path + ": cannot create the folder: " + reason(e);
}

std::string OutputFolder::folder() const {
    if (temp_.empty()) return {};
    return name_in(temp_fd_, ".", (fs::path(folder_) / temp_).string());
}

std::string OutputFolder::commit() {
    if (temp_.empty()) return path_ + ": cannot write";
    // Every file on the disk before the folder takes its name. One sync of the file system
    // does it for thousands of frames at the cost of a few fsync() calls; since Linux 5.8 it
    // reports a write-back error of any of them.
    if (::syncfs(temp_fd_) != 0) {
        const std::string err = path_ + ": cannot write: " + std::strerror(errno);
        discard();
        return err;
    }
    sync_folder(temp_fd_);
    SignalHold hold;
    std::string err;
    if (target_ < 0) {
        // A new folder: it must still be missing. Made meanwhile by another run, it is that
        // run's, and refused.
        int r = ::renameat2(parent_, temp_.c_str(), parent_, name_.c_str(), RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL)
            r = ::renameat(parent_, temp_.c_str(), parent_, name_.c_str());
        if (r != 0) {
            err = errno == EEXIST || errno == ENOTEMPTY
                      ? path_ +
                            ": the folder was made by another program meanwhile; nothing "
                            "written"
                      : path_ + ": cannot write: " + reason(errno);
        }
    } else if (::renameat(parent_, temp_.c_str(), parent_, name_.c_str()) != 0) {
        // The folder that was there is not empty (any more).
        if ((errno != ENOTEMPTY && errno != EEXIST) || !force_ || !own_) {
            err = errno == ENOTEMPTY || errno == EEXIST
                      ? path_ + ": the folder is no longer empty; nothing written"
                      : path_ + ": cannot write: " + reason(errno);
        } else {
            err = replaced_input();
        }
        if (err.empty()) {
            // Forced: the new files move in over the old ones of their naming, and the old
            // ones of that naming left over go; other files stay.
            const std::vector<std::string> old = names_at(target_, own_);
            const std::vector<std::string> now = names_at(temp_fd_, nullptr);
            for (const std::string& name : now) {
                if (::renameat(temp_fd_, name.c_str(), target_, name.c_str()) != 0) {
                    err = (fs::path(path_) / name).string() +
                          ": cannot write: " + std::strerror(errno);
                    break;
                }
            }
            if (err.empty()) {
                for (const std::string& name : old) {
                    if (std::find(now.begin(), now.end(), name) == now.end())
                        ::unlinkat(target_, name.c_str(), 0);
                }
                sync_folder(target_);
                ::unlinkat(parent_, temp_.c_str(), AT_REMOVEDIR);
            }
        }
    }
    if (!err.empty()) {
        discard();  // only this run's temporary folder
        return err;
    }
    sync_folder(parent_);
    temp_.clear();
    untrack(slot_);
    slot_ = -1;
    discard();
    return {};
}

void OutputFolder::discard() {
    if (!temp_.empty()) remove_folder_at(parent_, temp_);
    temp_.clear();
    untrack(slot_);
    slot_ = -1;
    close_fd(temp_fd_);
    close_fd(target_);
    close_fd(parent_);
    inputs_.clear();
}

ScratchFolder::~ScratchFolder() {
    discard();
}

std::string ScratchFolder::open(int dir, const std::string& beside, const std::string& target) {
    discard();
    parent_ = ::fcntl(dir, F_DUPFD_CLOEXEC, 3);
    if (parent_ < 0) return target + ": cannot write: " + reason(errno);
    SignalHold hold;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name_ = fs::path(temporary_beside(fs::path(beside))).filename().string();
        folder_ = fs::path(beside).parent_path().string();
        if (::mkdirat(parent_, name_.c_str(), 0700) == 0) {
            slot_ = track_folder_at(parent_, name_);
            fd_ = ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ >= 0) return {};
            break;
        }
        if (errno != EEXIST) break;
    }
    const int e = errno;
    discard();
    return target + ": cannot write: " + reason(e);
}

std::string ScratchFolder::path() const {
    if (name_.empty()) return {};
    return name_in(fd_, ".", (fs::path(folder_) / name_).string());
}

void ScratchFolder::discard() {
    if (!name_.empty()) remove_folder_at(parent_, name_);
    name_.clear();
    untrack(slot_);
    slot_ = -1;
    close_fd(fd_);
    close_fd(parent_);
}
std::string write_all(int fd, const void* data, std::size_t size, const std::string& path) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return path + ": cannot write: " + std::strerror(n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
    return {};
}

bool is_standard_output(const std::string& path) {
    if (path == "-") return true;
    if (path.empty()) return false;
    struct stat out {
    }, st{};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &st) == 0 &&
           out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

std::string check_distinct(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs) {
    const auto id_of = [](const std::string& path, bool follow, FileId& id, mode_t& mode) {
        struct stat st {};
        const int r = path == "-" ? ::fstat(STDOUT_FILENO, &st)
                      : follow    ? ::stat(path.c_str(), &st)
                                  : ::lstat(path.c_str(), &st);
        if (r != 0) return false;
        id = {st.st_dev, st.st_ino};
        mode = st.st_mode;
        return true;
    };
    std::vector<std::pair<FileId, std::string>> in;
    for (const std::string& p : inputs) {
        FileId id;
        mode_t mode = 0;
        if (!p.empty() && p != "-" && id_of(p, true, id, mode) && S_ISREG(mode))
            in.emplace_back(id, p);
    }
    std::vector<std::pair<std::string, std::string>> seen;  // (where it points, as given)
    for (const std::string& out : outputs) {
        if (out.empty()) continue;
        FileId id;
        mode_t mode = 0;
        std::string where;
        if (id_of(out, true, id, mode)) {
            if (S_ISCHR(mode)) continue;  // /dev/null may take any number of outputs
            for (const auto& [input, name] : in) {
                FileId link;
                mode_t link_mode = 0;
                const bool is_link = id_of(out, false, link, link_mode) && link == input;
                if (id == input || is_link) {
                    const std::string what = name == "/proc/self/exe" ? "this program" : name;
                    return out + ": is an input of this run" +
                           (name == out ? std::string() : " (" + what + ")") + "; nothing written";
                }
            }
            where = std::to_string(id.dev) + ":" + std::to_string(id.ino);
        } else {
            std::error_code ec;
            where = fs::weakly_canonical(fs::absolute(out, ec), ec).string();
        }
        for (const auto& [w, name] : seen) {
            if (w == where)
                return out + ": is also given as another output (" + name + "); nothing written";
        }
        seen.emplace_back(where, out);
    }
    return {};
}

}  // namespace files
