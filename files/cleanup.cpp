#include "files/cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace files {
namespace {

enum class Kind : int { file, folder, process };
enum State : int { free_slot, filling, listed };

struct Entry {
    std::atomic<int> state{free_slot};
    Kind kind = Kind::file;
    pid_t pid = 0;
    int dir = AT_FDCWD;  // the folder `path` is relative to, kept open so that it may move
    char path[PATH_MAX] = {};
};

// The table the signal handler reads: fixed, so that it never allocates or moves.
constexpr int table_size = 64;
Entry table[table_size];
constexpr int held_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The files of one folder level, then the folder. Writers may still be adding files on other
// threads, so the folder is emptied again until it goes.
void remove_folder(int at, const char* path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int dir = ::openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) return;
        alignas(8) char buf[4096];
        for (;;) {
            const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                struct Dirent64 {
                    ino64_t ino;
                    off64_t off;
                    unsigned short reclen;
                    unsigned char type;
                    char name[1];
                };
                const auto* d = reinterpret_cast<const Dirent64*>(buf + at);
                const char* name = buf + at + offsetof(Dirent64, name);
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    ::unlinkat(dir, name, 0);
                at += d->reclen;
            }
        }
        ::close(dir);
        if (::unlinkat(at, path, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) return;
    }
}

void on_signal(int sig) {
    // Processes first, so that none of them writes into a folder being removed.
    for (Entry& e : table) {
        if (e.state.load() != listed || e.kind != Kind::process) continue;
        ::kill(e.pid, SIGKILL);
        while (::waitpid(e.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (Entry& e : table) {
        if (e.state.load() != listed) continue;
        if (e.kind == Kind::file) ::unlinkat(e.dir, e.path, 0);
        if (e.kind == Kind::folder) remove_folder(e.dir, e.path);
    }
    ::_exit(128 + sig);
}

void install_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        // While one of them is handled, the others wait: the handler ends the program.
        for (int s : held_signals) sigaddset(&sa.sa_mask, s);
        for (int s : held_signals) {
            struct sigaction old {};
            // A signal the caller chose to ignore (nohup) stays ignored.
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &sa, nullptr);
        }
        ::signal(SIGPIPE, SIG_IGN);
    });
}

int track(Kind kind, int dir, const std::string& path, pid_t pid) {
    install_once();
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < table_size; ++i) {
        int expected = free_slot;
        if (!table[i].state.compare_exchange_strong(expected, filling)) continue;
        table[i].kind = kind;
        table[i].pid = pid;
        table[i].dir = dir;
        std::memcpy(table[i].path, path.c_str(), path.size() + 1);
        table[i].state.store(listed);
        return i;
    }
    return -1;
}

}  // namespace

int track_file(const std::string& path) {
    return track(Kind::file, AT_FDCWD, path, 0);
}

int track_folder(const std::string& path) {
    return track(Kind::folder, AT_FDCWD, path, 0);
}

int track_file_at(int dir, const std::string& name) {
    return track(Kind::file, dir, name, 0);
}

int track_folder_at(int dir, const std::string& name) {
    return track(Kind::folder, dir, name, 0);
}

void remove_folder_at(int dir, const std::string& name) {
    remove_folder(dir, name.c_str());
}

int track_process(pid_t pid) {
    return track(Kind::process, AT_FDCWD, "", pid);
}

void untrack(int slot) {
    if (slot >= 0 && slot < table_size) table[slot].state.store(free_slot);
}

void leave_signals_to_main_thread() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : held_signals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalHold::SignalHold() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : held_signals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalHold::~SignalHold() {
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace files
