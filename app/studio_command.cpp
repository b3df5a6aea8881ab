// `marquee studio`: reads the project's files through the loader (every file it names, by the
// names intro.toml gives them), puts them into the studio page, and serves that one page on
// 127.0.0.1 at a port of the system's choosing until the session is ended (Ctrl-C). The page
// loads nothing else, so one address is all there is.
#include "app/studio_command.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/programs.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "base/json.hpp"
#include "files/input.hpp"
#include "targets/web_page.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An empty `project` serves the page as it is, and an empty `page` means the one beside the
// program.
struct StudioArgs {
    std::string project;
    std::string page;
    bool no_open = false;
};

// The file system, keeping a copy of each file the loader reads, by its path.
class Recording final : public files::Source {
  public:
    // Questions about existence go straight through and leave no record; a file counts as read
    // once `read` has succeeded.
    bool exists(const std::string& p) const override { return files::file_system().exists(p); }
    bool is_folder(const std::string& p) const override {
        return files::file_system().is_folder(p);
    }
    base::Result<Bytes> read(const std::string& p, std::size_t max_bytes) const override {
        auto r = files::file_system().read(p, max_bytes);
        // A failed read leaves no entry, so a path in the map always has its bytes. Reading the
        // same path again replaces the copy.
        if (r) read_[p] = *r;
        return r;
    }
    const std::map<std::string, Bytes>& read_files() const { return read_; }

  private:
    // Mutable because the interface makes `read` const, while recording has to change the map.
    mutable std::map<std::string, Bytes> read_;
};

// Sends the whole string, since one send may take just part of it. False means the connection
// failed before the end.
bool send_all(int fd, const std::string& s) {
    std::size_t at = 0;
    while (at < s.size()) {
        // MSG_NOSIGNAL turns a browser that has closed its end into an EPIPE error. Without it the
        // default SIGPIPE would end the whole session.
        const ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += std::size_t(n);
    }
    return true;
}

// Answers one request: the page at "/", nothing else.
void answer(int fd, const std::string& page) {
    std::string request;
    char buf[2048];
    // Reads until the blank line that ends the request headers. The size test comes before each
    // read of at most 2048 bytes, so a request without that line stops growing at 18431 bytes at
    // the latest and is then judged by its start.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // A peer that closes or fails before its headers are complete gets no reply; the caller
        // still closes the descriptor.
        if (n <= 0) return;
        request.append(buf, std::size_t(n));
    }
    // `rfind(text, 0) == 0` tests for a prefix. The space in "GET / " ends the path, so "GET
    // /favicon.ico" does not match and gets the 404, while "GET /?x=1" gets the page.
    const bool page_asked = request.rfind("GET / ", 0) == 0 || request.rfind("GET /?", 0) == 0 ||
                            request.rfind("GET /marquee_studio.html", 0) == 0;
    if (page_asked) {
        // Content-Length counts bytes, as `size()` does for UTF-8 text, and has to match the body
        // exactly. The result of the send is not needed: the connection is closed either way.
        send_all(fd,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                 "Cache-Control: no-store\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    } else {
        const std::string body = "not found: this server has the studio page at / only\n";
        send_all(fd, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
}

// Starts the default browser at `url`; false when none could be started.
bool open_browser(const std::string& url) {
    // The child becomes xdg-open. If that cannot be started, `_exit` ends the child at once with
    // 127, without running the parent's exit handlers, and the parent reads that as failure.
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The browser's own output is not the session's.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // Waits for xdg-open and collects its status, so no zombie is left; a signal during the wait
    // just starts it again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Prints the message and gives the exit code 1, so callers can write `return failed(...)`.
int failed(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

int run_studio(const StudioArgs& a) {
    const std::string page_path =
        a.page.empty() ? companion_program("marquee_studio.html") : a.page;
    // The page may be at most 64 MiB (64 << 20 = 67108864 bytes).
    auto page = files::read_input(page_path, std::size_t(64) << 20);
    if (!page) {
        return failed(page.error().text() +
                      " (the studio page; the release build makes it beside marquee when "
                      "emscripten is installed)");
    }
    std::string html(page->begin(), page->end());
    if (!a.project.empty()) {
        if (!authoring::is_project_path(a.project) || !fs::exists(a.project))
            return failed(a.project + ": no project folder or intro.toml");
        // The folder that names are made relative to. For a bare "intro.toml" the parent path is
        // empty, which is why "." is put in its place below.
        const fs::path folder =
            fs::is_directory(a.project) ? fs::path(a.project) : fs::path(a.project).parent_path();
        // The loader runs here for what it reads: the recorded bytes go into the page, and its
        // outcome is used just for the messages when the project file is absent.
        Recording source;
        const authoring::ProjectOutcome outcome = authoring::load_project(a.project, source);
        // Findings are the studio's to show; a project it cannot read at all is refused here.
        std::map<std::string, Bytes> named;
        for (const auto& [path, bytes] : source.read_files()) {
            // With the folder "demo", a file read as "demo/art/logo.png" is named "art/logo.png".
            // This is worked out on the text of the paths, without following symbolic links, and
            // uses forward slashes.
            named[fs::path(path)
                      .lexically_relative(folder.empty() ? "." : folder)
                      .generic_string()] = bytes;
        }
        // The project file is in the map exactly when it was read. Without it there is nothing for
        // the page to open, so the loader's findings go to stderr instead.
        if (!named.count(authoring::project_file_name)) {
            for (const auto& d : outcome.diagnostics)
                std::fprintf(stderr, "%s\n", d.text().c_str());
            return failed(a.project + ": its intro.toml cannot be read");
        }
        const std::string name = fs::absolute(folder.empty() ? fs::path(".") : folder)
                                     .lexically_normal()
                                     .filename()
                                     .string();
        // A path can have an empty last part, as the root does; the name is then "project".
        html = page_with_project(html, name.empty() ? "project" : name, named);
        if (html.empty()) return failed(page_path + ": is no studio page (it has no </body>)");
    }

    // SOCK_CLOEXEC keeps the listening socket out of the browser process, which could otherwise
    // hold the port after this program ends.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return failed(std::string("cannot open a socket: ") + std::strerror(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port. `getsockname` after `bind` writes the chosen one
    // back into `addr`, where the address below takes it from.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(server, 16) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(server);
        return failed(std::string("cannot serve on 127.0.0.1: ") + std::strerror(errno));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    std::printf("marquee studio: %s (Ctrl-C ends the session)\n", url.c_str());
    // Flushed before the fork: a child gets a copy of unwritten output, and its `freopen` would
    // write that out a second time.
    std::fflush(stdout);
    // The socket is already listening, so a browser that connects before the loop below is reached
    // waits in the queue.
    if (!a.no_open && !open_browser(url)) {
        std::printf("no browser could be opened: open %s in one\n", url.c_str());
        std::fflush(stdout);
    }
    // Connections are answered one after another, each closed before the next is accepted. The
    // loop ends by an accept error or by a signal that ends the process.
    for (;;) {
        const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call or a client that gave up while queued says nothing about the
            // server itself, so serving goes on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            ::close(server);
            return failed(std::string("the server stopped: ") + std::strerror(errno));
        }
        answer(fd, html);
        ::close(fd);
    }
}

}  // namespace

std::string page_with_project(const std::string& page, const std::string& name,
                              const std::map<std::string, Bytes>& files) {
    // The last "</body>" is taken, so the same text earlier in the page, in a script for example,
    // does not draw the data there.
    const std::size_t at = page.rfind("</body>");
    if (at == std::string::npos) return {};
    std::string json = "{\"name\":";
    base::append_json_string(json, name);
    json += ",\"files\":{";
    bool first = true;
    // A project "demo" whose intro.toml holds the bytes "abc" gives
    // {"name":"demo","files":{"intro.toml":"YWJj"}}. Base64 has no quote, backslash or "<", so it
    // needs no escaping in the JSON or the script element.
    for (const auto& [file, bytes] : files) {
        if (!first) json += ',';
        first = false;
        base::append_json_string(json, file);
        json += ":\"" + targets::base64(bytes) + '"';
    }
    json += "}}";
    return page.substr(0, at) + "<script type=\"application/json\" id=\"opened\">" + json +
           "</script>\n" + page.substr(at);
}

void add_studio_command(CLI::App& app, std::function<int()>& run) {
    // Shared, because the options write into these fields at parse time and `run` reads them
    // later, both after this function has returned.
    auto args = std::make_shared<StudioArgs>();
    CLI::App* studio = app.add_subcommand(
        "studio",
        "Open the studio in the default browser, with PROJECT when given, served on 127.0.0.1 "
        "until Ctrl-C");
    studio->add_option("project", args->project, "The project folder or its intro.toml");
    studio->add_flag("--no-open", args->no_open, "Print the address only; start no browser");
    studio->add_option("--page", args->page,
                       "The studio page (default: marquee_studio.html beside marquee)");
    // Parsing just stores the action; the caller starts it. `run` is held by reference, so it has
    // to outlive the parse.
    studio->callback([args, &run] { run = [args] { return run_studio(*args); }; });
}

}  // namespace app
