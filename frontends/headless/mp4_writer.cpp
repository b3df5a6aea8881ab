#include "frontends/headless/mp4_writer.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "files/cleanup.hpp"
#include "machine/virtual/screen.hpp"
#include "machine/virtual/speaker_audio.hpp"

extern char** environ;

namespace frontends::headless {
namespace fs = std::filesystem;

std::string find_ffmpeg() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate))
            return candidate;
    }
    return {};
}

namespace {

// Starts `args` in the open folder `dir` with standard input from `stdin_fd` (or /dev/null when
// -1) and both output streams into `log`; gives the process id, or -1.
pid_t spawn(const std::vector<std::string>& args, int dir, int stdin_fd, int close_fd, int log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    posix_spawn_file_actions_addfchdir_np(&actions, dir);
    // ffmpeg starts with no signal held and the usual dispositions, whatever this program
    // holds or ignores for its own cleanup.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The last line ffmpeg wrote, for an error message.
std::string last_line(const std::string& log) {
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last.empty() ? "no message" : last;
}

// Why the file `name` in `dir` is no MP4 that a player opens: its top-level boxes must begin
// with ftyp and hold the movie's index (moov); empty when they do.
std::string container_fault(int dir, const std::string& name) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string("cannot read what ffmpeg wrote: ") + std::strerror(errno);
    struct stat st {};
    const std::uint64_t size = ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    bool ftyp = false, moov = false;
    std::string fault;
    for (std::uint64_t at = 0; at < size && fault.empty();) {
        std::uint8_t head[16];
        if (::pread(fd, head, 16, off_t(at)) < 8) {
            fault = "a box is cut off";
            break;
        }
        std::uint64_t box = std::uint64_t(head[0]) << 24 | std::uint64_t(head[1]) << 16 |
                            std::uint64_t(head[2]) << 8 | head[3];
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (box == 1) {
            box = 0;
            for (int i = 8; i < 16; ++i) box = box << 8 | head[i];
        } else if (box == 0) {
            box = size - at;  // to the end of the file
        }
        if (box < 8 || box > size - at) fault = "a box is cut off";
        if (at == 0 && type != "ftyp") fault = "it does not begin with an ftyp box";
        ftyp = ftyp || type == "ftyp";
        moov = moov || type == "moov";
        at += box;
    }
    ::close(fd);
    if (size == 0) return "the file is empty";
    if (!fault.empty()) return fault;
    if (!ftyp || !moov) return "it has no movie index (moov box)";
    return {};
}

}  // namespace

int FfmpegLog::start() {
    finish();
    text_.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    read_ = fds[0];
    write_ = fds[1];
    reader_ = std::thread([this] {
        files::leave_signals_to_main_thread();
        constexpr std::size_t kept = 64 * 1024;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(read_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text_.append(buf, std::size_t(n));
            if (text_.size() > 2 * kept) text_.erase(0, text_.size() - kept);
        }
    });
    return write_;
}

void FfmpegLog::started() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
}

std::string FfmpegLog::finish() {
    started();
    if (reader_.joinable()) reader_.join();
    if (read_ >= 0) ::close(read_);
    read_ = -1;
    return text_;
}

Mp4Writer::~Mp4Writer() {
    discard();
}

void Mp4Writer::discard() {
    // ffmpeg goes first, so that the feed's writes fail and it ends; the pipe is closed only
    // once the feed is done with it.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    feed_.finish();
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    files::untrack(pid_slot_);
    pid_slot_ = -1;
    log_.finish();
    scratch_.discard();
    temp_dir_.clear();
    file_.discard();
}

std::string Mp4Writer::open(const std::string& path, int width, int height, int fps,
                            const std::string& preset, int crf) {
    discard();
    path_ = path;
    width_ = width;
    height_ = height;
    fps_ = fps;
    error_.clear();
    have_current_ = false;
    key_.forget();
    next_index_ = frames_out_ = 0;
    ffmpeg_ = find_ffmpeg();
    if (ffmpeg_.empty())
        return path + ": making an MP4 needs the ffmpeg program, which is not on PATH";
    std::string opened =
        file_.open(path, {"cannot write an MP4 to a stream, as it needs a seekable file; give a "
                          "file name"});
    if (opened.empty()) opened = scratch_.open(file_.folder_fd(), path, path);
    if (!opened.empty()) {
        discard();
        return opened;
    }
    temp_dir_ = scratch_.path();
    const std::string err = wav_.open(temp_dir_ + "/audio.wav", vpc::SpeakerAudio::sample_rate);
    if (!err.empty()) {
        discard();
        return path + ": cannot write the sound: " + err;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        discard();
        return path + ": cannot start ffmpeg: " + std::strerror(errno);
    }
    // ffmpeg may stop reading (a failure of its own); the write then fails instead of the
    // signal ending this program, and finish() reports ffmpeg's message.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string rate =
        fps > 0 ? std::to_string(fps)
                : std::to_string(display_rate_num) + "/" + std::to_string(display_rate_den);
    // The pictures come once each with their times (yuv_feed.hpp); ffmpeg repeats each for
    // as many frames of the constant rate as it lasts.
    const std::vector<std::string> args = {ffmpeg_,
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-y",
                                           "-f",
                                           "matroska",
                                           "-i",
                                           "pipe:0",
                                           "-fps_mode",
                                           "cfr",
                                           "-r",
                                           rate,
                                           "-c:v",
                                           "libx264",
                                           "-preset",
                                           preset,
                                           "-crf",
                                           std::to_string(crf),
                                           "-colorspace",
                                           "bt709",
                                           "-color_primaries",
                                           "bt709",
                                           "-color_trc",
                                           "bt709",
                                           "-color_range",
                                           "tv",
                                           "-f",
                                           "mp4",
                                           "picture.mp4"};
    {
        files::SignalHold hold;
        const int log = log_.start();
        pid_ = log >= 0 ? spawn(args, scratch_.fd(), fds[0], fds[1], log) : -1;
        if (pid_ > 0) pid_slot_ = files::track_process(pid_);
        log_.started();
    }
    ::close(fds[0]);
    pipe_ = fds[1];
    if (pid_ <= 0) {
        discard();
        return path + ": cannot start " + ffmpeg_;
    }
    // A pipe of 1 MB instead of 64 KB: the feed blocks less often on ffmpeg's uneven reads.
    // The system may hold pipes smaller; then the usual size serves.
    ::fcntl(pipe_, F_SETPIPE_SZ, 1 << 20);
    if (fps > 0)
        feed_.start(pipe_, width, height, fps, 1);
    else
        feed_.start(pipe_, width, height, display_rate_num, display_rate_den);
    return {};
}

// A new picture from now on; one that repeats the last is not converted again.
void Mp4Writer::show(const vpc::Frame& frame) {
    if (key_.changed(frame) || !have_current_) feed_.show(frame);
    have_current_ = true;
}

void Mp4Writer::put_current() {
    if (pipe_ < 0 || !error_.empty()) return;
    feed_.repeat(1);
    ++frames_out_;
}

// Fixed rate: the frames that fall before virtual time t show the current refresh.
void Mp4Writer::emit_until(vpc::Nanos t) {
    for (;;) {
        const vpc::Nanos at = frames_out_ * 1'000'000'000 / fps_;
        if (at >= t || !error_.empty()) return;
        put_current();
    }
}

void Mp4Writer::add(const vpc::Frame& frame) {
    if (pipe_ < 0) return;
    if (fps_ > 0) {
        if (have_current_) emit_until(frame.time);
        const bool first = !have_current_;
        show(frame);
        if (first) emit_until(frame.time);  // until the first refresh, the screen it shows
        return;
    }
    if (have_current_) {
        while (next_index_ < frame.index && error_.empty()) {
            put_current();
            ++next_index_;
        }
    }
    show(frame);
    put_current();
    next_index_ = frame.index + 1;
}

std::string Mp4Writer::run_to_end(pid_t pid, const char* what) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string log = log_.finish();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return path_ + ": ffmpeg failed " + what + ": " + last_line(log);
}

std::string Mp4Writer::finish(vpc::Nanos end, const vpc::Frame* final_screen) {
    if (pid_ <= 0) return path_ + ": cannot write";
    if (fps_ > 0 && have_current_) emit_until(end);
    if (final_screen) {
        show(*final_screen);
        put_current();
    } else if (frames_out_ == 0) {
        vpc::Frame blank;
        show(blank);
        put_current();
    }
    const std::string fed = feed_.finish();
    if (!fed.empty() && error_.empty()) error_ = fed;
    ::close(pipe_);
    pipe_ = -1;
    std::string err = run_to_end(pid_, "encoding the picture");
    pid_ = -1;
    files::untrack(pid_slot_);
    pid_slot_ = -1;
    if (err.empty() && !error_.empty()) err = path_ + ": " + error_;
    if (err.empty()) {
        std::string e = wav_.finish();
        if (e.empty()) e = wav_.commit();
        if (!e.empty()) err = path_ + ": cannot write the sound: " + e;
    }
    if (err.empty()) {
        // ffmpeg runs in the private folder, which lies in the output's folder.
        const std::string part = "../" + file_.temp_name();
        const std::vector<std::string> args = {
            ffmpeg_,       "-hide_banner", "-loglevel", "error", "-nostdin", "-y",   "-i",
            "picture.mp4", "-i",           "audio.wav", "-map",  "0:v:0",    "-map", "1:a:0",
            "-c:v",        "copy",         "-c:a",      "aac",   "-b:a",     "192k", "-movflags",
            "+faststart",  "-f",           "mp4",       part};
        pid_t pid = -1;
        {
            files::SignalHold hold;
            const int log = log_.start();
            pid = log >= 0 ? spawn(args, scratch_.fd(), -1, -1, log) : -1;
            if (pid > 0) pid_slot_ = files::track_process(pid);
            log_.started();
        }
        err = pid > 0 ? run_to_end(pid, "joining picture and sound")
                      : path_ + ": cannot start " + ffmpeg_;
        files::untrack(pid_slot_);
        pid_slot_ = -1;
    }
    if (err.empty()) err = file_.close();
    // An ffmpeg that ends well but wrote no MP4 (a full disk it did not notice, a stand-in
    // program) must not give an empty or broken file under the target's name.
    if (err.empty()) {
        const std::string fault = container_fault(file_.folder_fd(), file_.temp_name());
        if (!fault.empty()) err = path_ + ": ffmpeg wrote no usable MP4: " + fault;
    }
    // The output's temporary file stays for commit(); the rest goes.
    scratch_.discard();
    temp_dir_.clear();
    if (!err.empty()) discard();
    return err;
}

}  // namespace frontends::headless
