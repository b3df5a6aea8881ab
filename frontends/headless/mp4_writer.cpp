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
#include <fstream>
#include <sstream>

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

// Starts `args` with standard input from `stdin_fd` (or /dev/null when -1) and both output
// streams into `log`; gives the process id, or -1.
pid_t spawn(const std::vector<std::string>& args, int stdin_fd, int close_fd,
            const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&actions, close_fd);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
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
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return last.empty() ? "no message" : last;
}

}  // namespace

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
    if (opened.empty()) opened = scratch_.open(path);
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
                                           temp_dir_ + "/picture.mp4"};
    {
        files::SignalHold hold;
        pid_ = spawn(args, fds[0], fds[1], temp_dir_ + "/ffmpeg.log");
        if (pid_ > 0) pid_slot_ = files::track_process(pid_);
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
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return path_ + ": ffmpeg failed " + what + ": " + last_line(temp_dir_ + "/ffmpeg.log");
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
        const std::string part = file_.temp_path();
        const std::vector<std::string> args = {ffmpeg_,     "-hide_banner",
                                               "-loglevel", "error",
                                               "-nostdin",  "-y",
                                               "-i",        temp_dir_ + "/picture.mp4",
                                               "-i",        temp_dir_ + "/audio.wav",
                                               "-map",      "0:v:0",
                                               "-map",      "1:a:0",
                                               "-c:v",      "copy",
                                               "-c:a",      "aac",
                                               "-b:a",      "192k",
                                               "-movflags", "+faststart",
                                               "-f",        "mp4",
                                               part};
        pid_t pid = -1;
        {
            files::SignalHold hold;
            pid = spawn(args, -1, -1, temp_dir_ + "/ffmpeg.log");
            if (pid > 0) pid_slot_ = files::track_process(pid);
        }
        err = pid > 0 ? run_to_end(pid, "joining picture and sound")
                      : path_ + ": cannot start " + ffmpeg_;
        files::untrack(pid_slot_);
        pid_slot_ = -1;
    }
    if (err.empty()) err = file_.close();
    // The output's temporary file stays for commit(); the rest goes.
    scratch_.discard();
    temp_dir_.clear();
    if (!err.empty()) discard();
    return err;
}

}  // namespace frontends::headless
