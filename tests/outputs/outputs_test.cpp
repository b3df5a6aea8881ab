// How marquee writes its outputs and opens its inputs, tried from the outside: the real program
// as a child in a temporary folder, with special targets and inputs, signals, a full file
// system and two runs writing the same files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_command.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;

std::string marquee() {
    return test_support::marquee_program();
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

bool has_ffmpeg() {
    return test_support::run_command("command -v ffmpeg >/dev/null").code == 0;
}

// Every entry under `dir` (hidden ones too) with its bytes; folders as "<folder>".
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink())
            all[name] = "<link " + fs::read_symlink(e.path()).string() + ">";
        else if (e.is_directory())
            all[name] = "<folder>";
        else if (e.is_regular_file())
            all[name] = read_file(e.path());
        else
            all[name] = "<special>";
    }
    return all;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot(dir)) names.push_back(name);
    return names;
}

class Outputs : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("marquee-outputs-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs `command` through the shell in the test's folder, ended after 60 s so that a hang
    // fails (code 124) instead of blocking.
    Outcome sh(const std::string& command) {
        return test_support::run_command("cd '" + dir.string() + "' && M='" + marquee() +
                                         "' timeout 60 sh -c '" + command + "'");
    }
    // The data set image and the example project that the cases read.
    void make_inputs() {
        ASSERT_EQ(
            sh("$M new p >/dev/null && $M build -q p -o in.mqi && $M build -q p -o built").code, 0);
    }
};

// Each special target and input with its exact outcome.
TEST_F(Outputs, SpecialTargetsAndInputsEachGetTheirOwnAnswer) {
    make_inputs();
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    const std::string mqi = read_file(dir / "in.mqi");
    const std::string toml = read_file(dir / "p" / "intro.toml");
    ASSERT_EQ(mqi.size(), 102673u);
    // A project whose song is a FIFO, one whose intro.toml is one, one with a NUL in a name.
    ASSERT_EQ(
        sh("$M new fifo_song >/dev/null && rm fifo_song/tune.mml && mkfifo fifo_song/tune.mml "
           "&& mkdir fifo_toml && mkfifo fifo_toml/intro.toml && $M new nul >/dev/null")
            .code,
        0);
    std::string nul = read_file(dir / "nul" / "intro.toml");
    const std::string picture_line = "file = \"picture.png\"";
    const std::size_t at = nul.find(picture_line);
    ASSERT_NE(at, std::string::npos);
    const int nul_line = int(std::count(nul.begin(), nul.begin() + long(at), '\n')) + 1;
    nul.replace(at, picture_line.size(), "file = \"picture.png\\u0000.txt\"");
    write_file(dir / "nul" / "intro.toml", nul);
    // A socket that takes what is written to it.
    const std::string socket_path = (dir / "socket").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread reader([&] {
        const int c = ::accept(listener, nullptr, nullptr);
        char buf[65536];
        ssize_t n;
        while (c >= 0 && (n = ::read(c, buf, sizeof buf)) > 0) received.append(buf, std::size_t(n));
        if (c >= 0) ::close(c);
    });

    const auto is_char_device = [](const char* p) {
        struct stat st {};
        return ::stat(p, &st) == 0 && S_ISCHR(st.st_mode);
    };
    const auto starts = [&](const char* file, const std::string& head) {
        return [this, file, head] { return read_file(dir / file).rfind(head, 0) == 0; };
    };
    struct Case {
        std::string what;
        std::string command;
        int code;
        std::string message;                    // what the output must hold
        std::function<bool()> after = nullptr;  // what must hold afterwards
    };
    const std::string render = "$M render in.mqi --seconds 1";
    std::vector<Case> cases = {
        // Targets.
        {"character device", render + " --wav /dev/null --gif /dev/null --speaker-log /dev/null", 0,
         "virtual time", [&] { return is_char_device("/dev/null"); }},
        {"standard output", render + " --wav - > out.wav", 0, "virtual time",
         starts("out.wav", "RIFF")},
        {"/dev/stdout into a file", render + " --gif /dev/stdout > out.gif", 0, "virtual time",
         [&] {
             return fs::is_symlink("/dev/stdout") &&
                    read_file(dir / "out.gif").rfind("GIF89a", 0) == 0;
         }},
        // The writer opens the FIFO without waiting, so the reader must be in its open() first
        // (blocked there, waiting for a writer) or the writer rightly finds nobody reading.
        {"FIFO with a reader",
         "cat fifo > got.wav & for i in $(seq 500); do grep -qs wait_for_partner /proc/$!/wchan "
         "&& break; sleep 0.01; done; " +
             render + " --wav fifo; wait",
         0, "virtual time",
         [&] { return starts("got.wav", "RIFF")() && fs::is_fifo(dir / "fifo"); }},
        {"FIFO without a reader", render + " --wav fifo", 2,
         "fifo: cannot write: nothing reads there", [&] { return fs::is_fifo(dir / "fifo"); }},
        {"socket", render + " --wav socket", 0, "virtual time", nullptr},
        {"built intro to a device", "$M build -q p -o /dev/null", 1,
         "/dev/null: a built intro needs a file", [&] { return is_char_device("/dev/null"); }},
        {"image to a FIFO", "mkfifo pipe.mqi && $M build -q p -o pipe.mqi", 1,
         "pipe.mqi: an image needs a file", nullptr},
        {"folder", render + " --gif folder", 2, "folder: cannot write: is a folder", nullptr},
        {"frames into a file", render + " --frames in.mqi", 2, "in.mqi: is an input of this run",
         nullptr},
        {"symlink to the input", "ln -s in.mqi link.gif && " + render + " --gif link.gif", 2,
         "link.gif: is an input of this run (in.mqi); nothing written", nullptr},
        {"hard link to the input", "ln in.mqi hard.wav && " + render + " --wav hard.wav", 2,
         "hard.wav: is an input of this run (in.mqi)", nullptr},
        {"speaker log over the input", render + " --speaker-log in.mqi", 2,
         "in.mqi: is an input of this run; nothing written", nullptr},
        {"the program itself", render + " --wav \"$M\"", 2,
         "is an input of this run (this program)", nullptr},
        {"build to an empty name", "$M build -q p -o \"\"", 1,
         "marquee build: an output needs a file name\n", nullptr},
        {"build over the program", "$M build -q p -o \"$M\"", 1,
         "is an input of this run (this program)", nullptr},
        {"build over intro.toml", "$M build -q p -o p/intro.toml", 1,
         "p/intro.toml: is an input of this run", nullptr},
        {"render over a project's picture", "$M render p --seconds 1 --gif p/picture.png", 2,
         "p/picture.png: is an input of this run", nullptr},
        {"play's timing log over the input", "$M play in.mqi --timing-log in.mqi", 2,
         "in.mqi: is an input of this run; nothing written", nullptr},
        {"play's timing log over a project's picture",
         "$M play p --no-watch --timing-log p/picture.png", 2,
         "p/picture.png: is an input of this run", nullptr},
        {"one file for two outputs", render + " --gif twice --wav twice", 2,
         "twice: is also given as another output", nullptr},
        // Inputs.
        {"a FIFO that intro.toml names: check", "$M check fifo_song", 1,
         "fifo_song/tune.mml: error: is a FIFO, not a regular file", nullptr},
        {"a FIFO that intro.toml names: build", "$M build fifo_song -o x", 1,
         "is a FIFO, not a regular file", [&] { return !fs::exists(dir / "x"); }},
        {"a FIFO that intro.toml names: render", "$M render fifo_song", 2,
         "is a FIFO, not a regular file", nullptr},
        // play reports the project's errors, then ends for want of a display.
        {"a FIFO that intro.toml names: play", "DISPLAY= WAYLAND_DISPLAY= $M play fifo_song", 1,
         "fifo_song/tune.mml: error: is a FIFO, not a regular file", nullptr},
        {"intro.toml a FIFO", "$M check fifo_toml", 1,
         "fifo_toml/intro.toml: error: is a FIFO, not a regular file", nullptr},
        {"a FIFO as INPUT with no writer", "$M render fifo", 2, "fifo: is empty", nullptr},
        {"an image through a pipe", "cat in.mqi | $M render - --seconds 1", 0, "virtual time",
         nullptr},
        {"an image through /dev/stdin", "cat in.mqi | $M render /dev/stdin --seconds 1", 0,
         "virtual time", nullptr},
        {"a built intro through a pipe", "cat built | $M render - --seconds 1", 0, "virtual time",
         nullptr},
        {"a device as INPUT", "$M render /dev/zero", 2,
         "/dev/zero: is a character device, not a regular file or a pipe", nullptr},
        {"an endless standard input", "$M render - < /dev/zero", 2, "-: file is larger than 64 MiB",
         nullptr},
        {"a NUL in a name", "$M check nul", 1,
         "nul/intro.toml:" + std::to_string(nul_line) + ":8: error: \"picture.file\" holds a NUL",
         nullptr},
    };
    // Links that others left where the output goes.
    cases.push_back(
        {"a link where the old temporary name was",
         "echo precious > victim && ln -s victim out2.wav.part && " + render + " --wav out2.wav", 0,
         "virtual time", [&] {
             return read_file(dir / "victim") == "precious\n" && starts("out2.wav", "RIFF")();
         }});
    if (::geteuid() == 0) {
        cases.push_back({"another user's link in a shared sticky folder",
                         "mkdir shared && chmod 1777 shared && echo precious > shared/victim && "
                         "ln -s victim shared/o.wav && chown -h nobody shared/o.wav && " +
                             render + " --wav shared/o.wav",
                         2, "shared/o.wav: cannot write: a link of another user in a shared folder",
                         [&] { return read_file(dir / "shared" / "victim") == "precious\n"; }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ": " + c.command);
        const Outcome o = sh(c.command);
        EXPECT_EQ(o.code, c.code) << o.out;
        EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
        if (c.after) {
            EXPECT_TRUE(c.after());
        }
        EXPECT_EQ(read_file(dir / "in.mqi"), mqi) << "the input changed";
        EXPECT_EQ(read_file(dir / "p" / "intro.toml"), toml) << "the project changed";
        // No temporary file is left anywhere.
        for (const std::string& name : names_in(dir)) {
            EXPECT_EQ(fs::path(name).filename().string().rfind(".", 0), std::string::npos)
                << name << " was left";
        }
    }
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    reader.join();
    EXPECT_EQ(received.rfind("RIFF", 0), 0u) << "the socket got no WAV";
    if (has_ffmpeg()) {
        const Outcome o = sh(render + " --mp4 /dev/null");
        EXPECT_EQ(o.code, 2) << o.out;
        EXPECT_NE(o.out.find("/dev/null: cannot write an MP4 to a stream, as it needs a seekable "
                             "file"),
                  std::string::npos)
            << o.out;
    }
}

// Starts marquee with `args` in `dir`, standard output and error into files there; the
// signals start with their default actions, as from a terminal.
pid_t start(const fs::path& dir, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = (dir.parent_path() / (dir.filename().string() + ".out")).string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string program = marquee();
    const std::string cd = dir.string();
    std::vector<std::string> all = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cd, program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, &attr, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// True once a hidden temporary named `prefix`* under `dir` holds something (a file with bytes,
// or a folder with a file), or false after 30 s.
bool wait_for_temporary(const fs::path& dir, const std::string& prefix) {
    for (int i = 0; i < 300; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
            if (e.is_regular_file(ec) && e.file_size(ec) > 0) return true;
            if (e.is_directory(ec) && !fs::is_empty(e.path(), ec)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// SIGINT, SIGTERM and SIGHUP during a render that writes GIF, WAV, MP4 (with ffmpeg) and frames
// at once: the folder holds exactly what it held before, and the code is 128 + the signal.
TEST_F(Outputs, ASignalLeavesTheFolderAsItWas) {
    write_file(dir / "out.gif", "an older GIF");
    write_file(dir / "out.wav", "an older WAV");
    const auto before = snapshot(dir);
    const bool mp4 = has_ffmpeg();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::vector<std::string> args = {"render",  "--seconds",     "600",     "--gif",
                                         "out.gif", "--wav",         "out.wav", "--frames",
                                         "frames",  "--speaker-log", "out.log"};
        if (mp4) args.insert(args.end(), {"--mp4", "out.mp4"});
        const pid_t pid = start(dir, args);
        ASSERT_GT(pid, 0);
        // Under way: the GIF's temporary has bytes and the frames' folder has files.
        const bool started =
            wait_for_temporary(dir, ".out.gif.") && wait_for_temporary(dir, ".frames.");
        ::kill(pid, sig);
        EXPECT_EQ(exit_code_of(pid), 128 + sig);
        ASSERT_TRUE(started) << read_file(dir.parent_path() / (dir.filename().string() + ".out"));
        EXPECT_EQ(snapshot(dir), before) << "the folder changed";
    }
    // No ffmpeg of these runs goes on.
    if (mp4) {
        const Outcome o = test_support::run_command("pgrep -f '[f]fmpeg.*" + dir.string() + "'");
        EXPECT_NE(o.code, 0) << o.out;
    }
}

// Two runs writing the same outputs at once: each either succeeds or says why not, and what is
// left is a whole file, the same as a run alone writes (renders are deterministic).
TEST_F(Outputs, TwoRunsToTheSameOutputsNeverLeaveACorruptFile) {
    const std::string render = "$M render --seconds 6 --key-at 3";
    ASSERT_EQ(sh(render + " --gif ref.gif --wav ref.wav >/dev/null").code, 0);
    const std::string gif = read_file(dir / "ref.gif"), wav = read_file(dir / "ref.wav");
    for (int round = 0; round < 3; ++round) {
        const Outcome o =
            sh("(" + render + " --gif o.gif --wav o.wav > a.txt 2>&1; echo $? > a.code) & (" +
               render + " --gif o.gif --wav o.wav > b.txt 2>&1; echo $? > b.code) & wait");
        ASSERT_EQ(o.code, 0) << o.out;
        for (const char* run : {"a", "b"}) {
            const std::string code = read_file(dir / (std::string(run) + ".code"));
            const std::string said = read_file(dir / (std::string(run) + ".txt"));
            if (code != "0\n") {
                EXPECT_NE(said.find("marquee render: "), std::string::npos) << said;
            }
        }
        EXPECT_EQ(read_file(dir / "o.gif"), gif) << "round " << round;
        EXPECT_EQ(read_file(dir / "o.wav"), wav) << "round " << round;
    }
    for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << name << " was left";
}

// A full file system (a small tmpfs; mounting needs root): the run fails with the reason at
// once, the outputs there before are untouched, nothing else is left; so for `marquee new`.
TEST_F(Outputs, AFullFileSystemKeepsTheExistingOutputs) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path small = dir / "small";
    fs::create_directory(small);
    if (test_support::run_command("mount -t tmpfs -o size=2m tmpfs '" + small.string() + "'")
            .code != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { test_support::run_command("umount '" + at.string() + "'"); }
    } unmount{small};
    write_file(small / "out.gif", "an older GIF");
    write_file(small / "out.wav", "an older WAV");
    const auto before = snapshot(small);
    struct Case {
        std::string args;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--gif small/out.gif --wav small/out.wav", "No space left on device"},
        {"--frames small/frames --gif small/out.gif", "No space left on device"},
        {"--wav small/out.wav", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto began = std::chrono::steady_clock::now();
        // An hour of virtual time would take minutes to run: the failure ends it first.
        const Outcome o = sh("$M render --seconds 3600 " + c.args);
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(o.code, 2) << o.out;
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
        EXPECT_LT(took, std::chrono::seconds(45)) << "the run went on after the failure";
        EXPECT_EQ(snapshot(small), before);
        // One line, naming the target, never the hidden temporary or the PNG library.
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
        EXPECT_EQ(o.out.find("libpng"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("/."), std::string::npos) << o.out;
    }
    // ffmpeg's log is not on the full disk: its own message comes through.
    if (has_ffmpeg()) {
        const Outcome o = sh("$M render --seconds 3600 --mp4 small/out.mp4");
        EXPECT_EQ(o.code, 2) << o.out;
        EXPECT_NE(o.out.find("small/out.mp4: "), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("no message"), std::string::npos) << o.out;
        EXPECT_EQ(snapshot(small), before);
    }
    // Full to the last block: a new project is not half made.
    sh("cat /dev/zero > small/filler 2>/dev/null");
    const Outcome o = sh("$M new small/project");
    EXPECT_EQ(o.code, 1) << o.out;
    EXPECT_NE(o.out.find("small/project"), std::string::npos) << o.out;
    EXPECT_FALSE(fs::exists(small / "project"));
    std::vector<std::string> left = names_in(small);
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "out.gif", "out.wav"}));
}

// The frames' folder: a folder with files is refused unless forced; forced, its old frames
// go and other files stay; a run that fails makes no folder.
TEST_F(Outputs, FramesGoIntoTheirFolderWholeOrNotAtAll) {
    ASSERT_EQ(sh("$M render --seconds 4 --frames f > /dev/null").code, 0);
    EXPECT_EQ(names_in(dir / "f").size(), 280u);  // 4 s of refreshes
    write_file(dir / "f" / "notes.txt", "mine");
    const auto before = snapshot(dir);
    Outcome o = sh("$M render --seconds 1 --frames f");
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.out.find("f: the folder holds files already; nothing written (--force"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(snapshot(dir), before);
    o = sh("$M render --seconds 1 --frames f --force");
    EXPECT_EQ(o.code, 0) << o.out;
    const std::vector<std::string> names = names_in(dir / "f");
    EXPECT_EQ(names.size(), 71u);
    EXPECT_EQ(names.back(), "notes.txt");
    EXPECT_EQ(names[69], "000069.png");
    // A later output that cannot be made: no folder.
    o = sh("$M render --seconds 1 --frames new_folder --wav missing/x.wav");
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.out.find("missing/x.wav: cannot write: its folder does not exist"),
              std::string::npos)
        << o.out;
    EXPECT_FALSE(fs::exists(dir / "new_folder"));
}

// Numbers and names at their limits.
TEST_F(Outputs, NumbersAndNamesAreCheckedAtTheirLimits) {
    const std::string longest(255, 'n');
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--key-at 1e10", 2, "--key-at 10000000000: give a time from 0 to 86400 seconds"},
        {"--key-at 86400.5", 2, "--key-at 86400.5: give a time from 0 to 86400 seconds"},
        {"--key-at -1", 2, "--key-at -1"},
        {"--gif \"\"", 2, "--gif \"\": give a file name"},
        {"--wav \"\"", 2, "--wav \"\": give a file name"},
        {"--frames \"\"", 2, "--frames \"\": give a folder name\n"},
        {"--mp4 \"\"", 2, "--mp4 \"\": give a file name\n"},
        {"--mp4 x.mp4 --mp4-size 4096x3072", 2, "from 320x240 to 2048x1536"},
        {"--wav " + longest.substr(0, 251), 0, "virtual time"},
        {"--wav " + longest, 0, "virtual time"},
        {"--wav " + longest + "x", 2, "cannot write: File name too long"},
        {"--gif " + std::string(5000, 'd'), 2, "cannot write: File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 40));
        const Outcome o = sh("$M render --seconds 1 " + c.args);
        EXPECT_EQ(o.code, c.code) << o.out.substr(0, 400);
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out.substr(0, 400);
    }
    EXPECT_TRUE(fs::exists(dir / longest));
    EXPECT_TRUE(fs::exists(dir / longest.substr(0, 251)));
}

// A frames run replaces or removes no file that the run reads, whatever its name in the
// folder: a project's picture saved as a frame, the INPUT saved as one, a hard link to it.
TEST_F(Outputs, FramesNeverReplaceAnInputOfTheRun) {
    make_inputs();
    ASSERT_EQ(sh("mkdir f && $M render --seconds 1 --frames f >/dev/null && cp p/picture.png "
                 "f/000005.png && cp in.mqi f/000003.png && sed -i "
                 "\"s|picture.png|../f/000005.png|\" p/intro.toml")
                  .code,
              0);
    ASSERT_EQ(sh("$M check p >/dev/null").code, 0);
    struct Case {
        std::string command, says;
    };
    const std::vector<Case> cases = {
        {"$M render p --seconds 1 --frames f --force", "f/000005.png: is an input of this run"},
        {"$M render f/000003.png --seconds 1 --frames f --force",
         "f/000003.png: is an input of this run"},
        {"ln in.mqi f/000069.png && $M render in.mqi --seconds 1 --frames f --force",
         "f/000069.png: is an input of this run (in.mqi)"},
        // A frame past the new run's last, which a forced run would remove.
        {"ln -f in.mqi f/000140.png && $M render in.mqi --seconds 1 --frames f --force",
         "f/000140.png: is an input of this run (in.mqi)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sh("rm -f f/000069.png f/000140.png");
        const auto before = snapshot(dir / "f");
        const Outcome o = sh(c.command);
        EXPECT_EQ(o.code, 2) << o.out;
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
        const auto after = snapshot(dir / "f");
        for (const auto& [name, bytes] : before) {
            if (name == "000069.png" || name == "000140.png") continue;
            EXPECT_EQ(after.at(name), bytes) << name;
        }
        for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << name;
    }
}

// A frames folder that is no longer as it was when the run began is not written into: one
// that another run made meanwhile keeps that run's frames, and only this run's temporary goes.
TEST_F(Outputs, AFramesFolderThatChangedDuringTheRunIsRefused) {
    struct Case {
        bool exists_at_start;
        std::string says;
    };
    for (const Case& c : {Case{false, "new: the folder was made by another program meanwhile"},
                          Case{true, "new: the folder is no longer empty"}}) {
        SCOPED_TRACE(c.says);
        fs::remove_all(dir / "new");
        if (c.exists_at_start) fs::create_directory(dir / "new");
        const pid_t pid = start(dir, {"render", "--seconds", "40", "--frames", "new"});
        ASSERT_GT(pid, 0);
        const bool started = wait_for_temporary(dir, ".new.");
        // What another run put there, as its rename would.
        fs::create_directories(dir / "new");
        write_file(dir / "new" / "000000.png", "the other run's frame");
        const int code = exit_code_of(pid);
        const std::string said = read_file(dir.parent_path() / (dir.filename().string() + ".out"));
        ASSERT_TRUE(started) << said;
        EXPECT_EQ(code, 2) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(names_in(dir / "new"), std::vector<std::string>{"000000.png"});
        EXPECT_EQ(read_file(dir / "new" / "000000.png"), "the other run's frame");
        for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << name;
    }
}

// The outputs' folder moved away while the run goes: the signal's clean-up follows it, and
// leaves it as it was.
TEST_F(Outputs, CleanUpFollowsAnOutputFolderThatWasMoved) {
    fs::create_directory(dir / "D");
    write_file(dir / "D" / "keep.txt", "mine");
    std::vector<std::string> args = {"render", "--seconds", "600",      "--gif",   "D/g.gif",
                                     "--wav",  "D/w.wav",   "--frames", "D/frames"};
    if (has_ffmpeg()) args.insert(args.end(), {"--mp4", "D/v.mp4"});
    const pid_t pid = start(dir, args);
    ASSERT_GT(pid, 0);
    const bool started =
        wait_for_temporary(dir / "D", ".g.gif.") && wait_for_temporary(dir / "D", ".frames.");
    fs::rename(dir / "D", dir / "D2");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(exit_code_of(pid), 128 + SIGTERM);
    ASSERT_TRUE(started);
    EXPECT_EQ(names_in(dir / "D2"), std::vector<std::string>{"keep.txt"});
}

// A frames folder given as another user's link in a shared sticky folder is refused, as a file
// output there is: the link must not steer the frames into the folder it names.
TEST_F(Outputs, FramesFollowNoLinkOfAnotherUserInASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a link of another user needs root";
    const Outcome o =
        sh("mkdir shared victim && chmod 1777 shared && echo precious > victim/000000.png && ln -s "
           "../victim shared/fr && chown -h nobody shared/fr && $M render --seconds 1 --frames "
           "shared/fr --force");
    EXPECT_EQ(o.code, 2) << o.out;
    EXPECT_NE(o.out.find("shared/fr: cannot write: a link of another user in a shared folder"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(names_in(dir / "victim"), std::vector<std::string>{"000000.png"});
    EXPECT_EQ(read_file(dir / "victim" / "000000.png"), "precious\n");
    EXPECT_TRUE(fs::is_symlink(dir / "shared" / "fr"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "shared"), {}), 1);
}

// An ffmpeg that ends with 0 but wrote no MP4 (or not one) gives an error and no target.
TEST_F(Outputs, AnMp4ThatFfmpegDidNotWriteIsNotPutInPlace) {
    fs::create_directory(dir / "bin");
    struct Case {
        std::string script, says;
    };
    const std::vector<Case> cases = {
        {"cat >/dev/null; exit 0", "out.mp4: ffmpeg wrote no usable MP4: the file is empty"},
        {"cat >/dev/null; for a; do out=$a; done; echo hello > \"$out\"; exit 0",
         "out.mp4: ffmpeg wrote no usable MP4: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        write_file(dir / "bin" / "ffmpeg", "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
        const Outcome o = sh("PATH=\"$PWD/bin:$PATH\" $M render --seconds 1 --mp4 out.mp4");
        EXPECT_EQ(o.code, 2) << o.out;
        EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
        EXPECT_FALSE(fs::exists(dir / "out.mp4"));
        for (const std::string& name : names_in(dir)) EXPECT_NE(name[0], '.') << name;
    }
}

}  // namespace
