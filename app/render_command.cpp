/*
 * Adds the `render` subcommand and carries it out: an intro is run headless for a span of virtual
 * time, and the wanted pictures, sound and log are written. Parsing only fills a shared
 * `RenderArgs` and stores a closure in `run`; the work starts when the caller invokes that
 * closure. `run_render` then checks the options, picks the built-in or a loaded intro, checks the
 * output names against each other and against what is read, and hands it all to the headless
 * renderer. The renderer reports back through a progress callback, an error string and a report,
 * from which the closing summary is printed.
 */
#include "app/render_command.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/input.hpp"
#include "files/output.hpp"
#include "frontends/headless/gif_writer.hpp"
#include "frontends/headless/mp4_writer.hpp"
#include "frontends/headless/renderer.hpp"
#include "frontends/headless/speaker_log.hpp"
#include "frontends/headless/wav_writer.hpp"
#include "intro/embedded.hpp"

namespace app {
namespace {

// 86400 seconds, the upper bound for both `--seconds` and `--key-at`.
constexpr double longest_run_seconds = 24 * 3600.0;

// The initial values here are what a run uses when an option is left out, so the defaults named in
// the help texts must be kept in step with them.
struct RenderArgs {
    std::string input;
    double seconds = 30.0;
    std::vector<double> key_times;
    // For this and the other output names, empty means the output is not wanted. That is why a
    // name given as empty needs `unnamed` to be told apart from an option left out.
    std::string frames_dir;
    bool force = false;
    int every = 1;
    std::string speaker_log;
    std::string wav;
    std::string gif;
    bool gif_aspect = false;
    std::string gif_size = "640x400";
    std::string mp4;
    std::string mp4_size = "1440x1080";
    // 0 selects the display's own rate; 1 to 240 sets a fixed one.
    int mp4_fps = 0;
    std::string mp4_preset = "veryfast";
    int mp4_crf = 12;
    std::vector<std::string> unnamed;  // output options given an empty name
    bool quiet = false;
};

// Returns the exit status as well as printing, so a caller can write `return usage_error(...)`.
// Failures to load the input and failures during the render come through here too, and so also end
// with status 2.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "marquee render: %s\n", message.c_str());
    return 2;
}

// The largest MP4 picture: ffmpeg's encoder needs about 1 GB at this size, and over 3 GB at
// 4096x3072.
constexpr int largest_mp4_width = 2048;

// "WxH" of a 4:3 picture with even sides (what yuv420p needs), from 320x240 to 2048x1536.
bool parse_mp4_size(const std::string& text, int& width, int& height) {
    unsigned w = 0, h = 0;
    char end = 0;
    // The `%c` is there to catch trailing text: "640x480" converts two items and passes,
    // "640x480p" converts three and "640" only one, and both are refused.
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &end) != 2) return false;
    // The bound on `w` comes first so that `w * 3` cannot wrap. 1440x1080 passes with 4320 on both
    // sides of the ratio test; 644x483 is 4:3 as well (1932 each) but fails for its odd height.
    if (w > 1u << 20 || w * 3 != h * 4 || w % 2 != 0 || h % 2 != 0 || w < 320 ||
        w > unsigned(largest_mp4_width))
        return false;
    // The results are written only on success; a refused text leaves the caller's values as they
    // were.
    width = int(w);
    height = int(h);
    return true;
}

// Makes arbitrary bytes printable on one line between double quotes. The loop variable is unsigned
// so that bytes from 0x80 up stay positive and come out as two hex digits; an escape byte becomes
// \x1b and a tab \x09.
std::string escaped(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '\r')
            s += "\\r";
        else if (c == '\n')
            s += "\\n";
        else if (c == '"' || c == '\\')
            s += std::string("\\") + char(c);
        else if (c >= 0x20 && c < 0x7F)
            s += char(c);
        else
            s += fmt::format("\\x{:02x}", c);
    }
    return s;
}

// Draws one line on standard error and redraws it in place with a carriage return. Anything else
// printed there has to wait until `clear` has been called, or it would land on the bar's line.
class ProgressBar {
  public:
    ProgressBar(double total, bool shown)
        : total_(total),
          enabled_(shown && isatty(STDERR_FILENO) != 0),
          started_(std::chrono::steady_clock::now()) {}
    // `t` is the virtual time reached, whereas the redraw limit and the time left are measured on
    // the wall clock.
    void update(vpc::Nanos t) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        // At most about ten redraws a second, however often the renderer calls. A time at or past
        // the total is let through at once, so the full bar is not lost to the limit.
        if (now - last_ < std::chrono::milliseconds(100) && t < vpc::Nanos(total_ * 1e9)) return;
        last_ = now;
        const double s = double(t) / 1e9;
        const int width = 30;
        // At 15 of 30 seconds this gives 15 marks. The cap at 1.0 matters when `s` runs past the
        // total: `width - filled` would turn negative and become a huge string length below.
        const int filled = int(std::min(1.0, s / total_) * width);
        // The time left at the speed so far; the run may also end sooner, when the intro does.
        const double wall = std::chrono::duration<double>(now - started_).count();
        std::string eta = "--:--";
        // No estimate in the first half second, when the speed is not yet meaningful; `s > 0` also
        // guards the division.
        if (s > 0 && wall > 0.5) {
            // Wall seconds spent per virtual second, times the virtual seconds still to go. With
            // 10 of 30 done in 2 wall seconds: 20 * 2 / 10 = 4, shown as 00:04. A result of 3725
            // is shown as 1:02:05.
            const long left = std::lround((total_ - std::min(s, total_)) * wall / s);
            eta = left >= 3600
                      ? fmt::format("{}:{:02}:{:02}", left / 3600, left / 60 % 60, left % 60)
                      : fmt::format("{:02}:{:02}", left / 60, left % 60);
        }
        std::fprintf(stderr, "\r[%s%s] %8.2f / %.2f s, %s left ",
                     std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(width - filled), ' ').c_str(), s, total_, eta.c_str());
        std::fflush(stderr);
        shown_ = true;
    }
    // Takes the bar off the terminal line.
    void clear() {
        // Overwrites the line with 79 blanks and returns to its start, but only if a bar was
        // drawn, so a second call prints nothing.
        if (shown_) std::fprintf(stderr, "\r%79s\r", "");
        shown_ = false;
        // Clearing is final: later calls to `update` draw nothing.
        enabled_ = false;
    }
    // Covers the ways out of the scope that do not reach an explicit `clear`.
    ~ProgressBar() { clear(); }

  private:
    double total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_{};
};

// Returns 0 when the render succeeds and 2 on a usage, load or render error. The intro's own exit
// code is only printed in the summary and does not affect this status. The option checks come
// before the input is loaded, so a bad value is reported without that work.
int run_render(const RenderArgs& args) {
    // The `isfinite` test is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(args.seconds) || args.seconds <= 0 || args.seconds > longest_run_seconds) {
        return usage_error(
            fmt::format("--seconds {}: give a number of seconds above 0 and at most {}",
                        args.seconds, longest_run_seconds));
    }
    for (const std::string& option : args.unnamed) {
        // Standard output takes a sequential file, not frames nor an MP4.
        const bool stream = option != "--frames" && option != "--mp4";
        return usage_error(option + " \"\": give a " +
                           (option == "--frames" ? "folder name" : "file name") +
                           (stream ? " (or - for standard output)" : ""));
    }
    for (double t : args.key_times) {
        // The same bound as --seconds: a later key could not come within any run.
        if (!std::isfinite(t) || t < 0 || t > longest_run_seconds) {
            return usage_error(fmt::format("--key-at {}: give a time from 0 to {} seconds", t,
                                           longest_run_seconds));
        }
    }
    if (args.every < 1) return usage_error(fmt::format("--every {}: give 1 or more", args.every));
    // 16-bit mono at 48 kHz: 96000 bytes a second, and a WAV file's sizes are 32-bit.
    const double longest_wav_seconds =
        std::floor(double(frontends::headless::WavWriter::max_data_bytes) / 96000.0);
    // This can refuse a length that the one-day bound allows: 86400 seconds would be 8,294,400,000
    // bytes, more than a 32-bit size can hold.
    if (!args.wav.empty() && args.seconds > longest_wav_seconds) {
        return usage_error(
            fmt::format("--wav {}: a WAV file holds at most {} seconds; give a "
                        "shorter --seconds",
                        args.wav, longest_wav_seconds));
    }
    int gif_width = 640, gif_height = 400;
    if (args.gif_size == "320x200") {
        gif_width = 320;
        gif_height = 200;
    } else if (args.gif_size != "640x400") {
        return usage_error("--gif-size " + args.gif_size + ": give 640x400 or 320x200");
    }
    // Applied after the size is chosen, so it works on either one; 640x400 becomes 640x480.
    if (args.gif_aspect) gif_height = frontends::headless::gif_aspect_height(gif_height);
    int mp4_width = 0, mp4_height = 0;
    // The MP4 size, rate, preset and quality are checked even when no `--mp4` is given, so a bad
    // value is an error either way.
    if (!parse_mp4_size(args.mp4_size, mp4_width, mp4_height)) {
        return usage_error(
            fmt::format("--mp4-size {}: give WIDTHxHEIGHT of a 4:3 picture with even "
                        "sides from 320x240 to {}x{}, such as 1440x1080 or 1600x1200",
                        args.mp4_size, largest_mp4_width, largest_mp4_width * 3 / 4));
    }
    if (args.mp4_fps < 0 || args.mp4_fps > 240) {
        return usage_error(
            fmt::format("--mp4-fps {}: give frames a second from 1 to 240, or 0 for "
                        "the display's own rate",
                        args.mp4_fps));
    }
    if (std::find_if(std::begin(frontends::headless::x264_presets),
                     std::end(frontends::headless::x264_presets), [&](const char* p) {
                         // With a `std::string` on the left this compares the text, not the
                         // pointers.
                         return args.mp4_preset == p;
                     }) == std::end(frontends::headless::x264_presets)) {
        return usage_error("--mp4-preset " + args.mp4_preset +
                           ": give one of ultrafast, superfast, veryfast, faster, fast, medium, "
                           "slow, slower, veryslow");
    }
    if (args.mp4_crf < 0 || args.mp4_crf > 51) {
        return usage_error(
            fmt::format("--mp4-crf {}: give 0 (lossless) to 51 (smallest)", args.mp4_crf));
    }
    if (!args.mp4.empty()) {
        // The sound goes through a WAV file on its way into the MP4.
        if (args.seconds > longest_wav_seconds) {
            return usage_error(fmt::format("--mp4 {}: at most {} seconds; give a shorter --seconds",
                                           args.mp4, longest_wav_seconds));
        }
        // Looked up before the run, so a missing program is reported at once and not after a long
        // render.
        if (frontends::headless::find_ffmpeg().empty()) {
            return usage_error("--mp4 " + args.mp4 +
                               ": needs the ffmpeg program (Debian package "
                               "ffmpeg), which is not on PATH");
        }
    }

    // `loaded` owns an intro read from disk, while `data` only points to it or to the embedded
    // one. `loaded` therefore has to stay alive until the render is over.
    std::unique_ptr<intro::IntroData> loaded;
    intro::IntroData* data = &intro::embedded_image.data;
    // What this run reads, which no output may replace: the input and its files, and the
    // program itself.
    std::vector<std::string> inputs;
    // The value for the built-in intro; `load_input` is given its address so that it can set the
    // one belonging to the input.
    intro::ExitLine exit_line = intro::scrambled_exit_line;
    if (!args.input.empty()) {
        auto r = load_input(args.input, &inputs, &exit_line);
        if (!r) return usage_error(r.error().text());
        loaded = std::move(r.value());
        data = loaded.get();
    }
    inputs.push_back("/proc/self/exe");
    // Outputs that were not asked for are in this list as empty names. It is used again after the
    // run to decide where the summary goes.
    const std::vector<std::string> outputs = {args.gif, args.mp4, args.wav, args.speaker_log,
                                              args.frames_dir};
    if (const std::string err = files::check_distinct(outputs, inputs); !err.empty())
        return usage_error(err);

    frontends::headless::RenderOptions options;
    options.seconds = args.seconds;
    options.start_program = start_program_of(args.input);
    options.exit_line = exit_line;
    options.key_times = args.key_times;
    options.frames_dir = args.frames_dir;
    options.frames_force = args.force;
    options.inputs = inputs;
    options.every = args.every;
    options.speaker_log = args.speaker_log;
    options.wav = args.wav;
    options.gif = args.gif;
    options.gif_width = gif_width;
    options.gif_height = gif_height;
    options.mp4 = args.mp4;
    options.mp4_width = mp4_width;
    options.mp4_height = mp4_height;
    options.mp4_fps = args.mp4_fps;
    options.mp4_preset = args.mp4_preset;
    options.mp4_crf = args.mp4_crf;
    ProgressBar bar(args.seconds, !args.quiet);
    // The callback holds a reference to the local `bar`, so `options` must not be used for
    // rendering once this function has returned.
    options.progress = [&bar](vpc::Nanos t) { bar.update(t); };

    std::string error;
    const auto started = std::chrono::steady_clock::now();
    frontends::headless::RenderReport report = frontends::headless::render(*data, options, error);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Done before the error or the summary is printed, so that either starts on an empty line.
    bar.clear();
    // Tested before `quiet`, which silences the summary but not errors.
    if (!error.empty()) return usage_error(error);
    if (args.quiet) return 0;

    // With an output on standard output, the summary goes to standard error.
    std::FILE* summary =
        std::any_of(outputs.begin(), outputs.end(), files::is_standard_output) ? stderr : stdout;
    // The count is of the raw bytes, not of the escaped text: "Hi" followed by CR and LF is shown
    // as Hi\r\n and counted as 4 bytes.
    std::fprintf(summary, "standard output: \"%s\" (%zu byte%s)\n",
                 escaped(report.standard_output).c_str(), report.standard_output.size(),
                 report.standard_output.size() == 1 ? "" : "s");
    // An intro still running when the virtual time was used up has no exit code, so the time it
    // was stopped at is given instead.
    if (report.run.terminated) {
        std::fprintf(summary, "return code: %u\n", report.run.exit_code);
    } else {
        std::fprintf(summary, "return code: none (stopped at %s s of virtual time)\n",
                     frontends::headless::format_seconds(report.run.time).c_str());
    }
    std::fprintf(summary, "virtual time: %s s (%lld refreshes, %.2f s of wall time)\n",
                 frontends::headless::format_seconds(report.run.time).c_str(),
                 static_cast<long long>(report.refreshes), wall);
    if (!args.frames_dir.empty()) {
        std::fprintf(summary, "frames: %lld PNG files in %s\n",
                     static_cast<long long>(report.frames_written), args.frames_dir.c_str());
    }
    if (!args.gif.empty()) {
        std::fprintf(summary, "gif: %lld frames in %s\n", static_cast<long long>(report.gif_frames),
                     args.gif.c_str());
    }
    if (!args.mp4.empty()) std::fprintf(summary, "mp4: %s\n", args.mp4.c_str());
    return 0;
}

}  // namespace

// `run` is captured by reference, so it must still exist when the command line is parsed. It is
// left untouched unless `render` is the command given.
void add_render_command(CLI::App& app, std::function<int()>& run) {
    // The options below bind to the fields of this object and are written during parsing, after
    // this function has returned. Shared ownership by the closures keeps it alive until then.
    auto args = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand(
        "render", "Run an intro headless and deterministically, as fast as the machine allows");
    cmd->add_option(
        "input", args->input,
        "A project folder or its intro.toml, a data set image (.mqi) or a built intro (the "
        "window player or a DOS program); "
        "the built-in intro when left out");
    cmd->add_option("--seconds", args->seconds, "Virtual seconds to run at most (default 30)");
    // A vector option would otherwise take several values in a row and could swallow the input
    // name after it. With one value each, several keys are given by repeating the option, as in
    // `--key-at 2 --key-at 5 demo`.
    cmd->add_option("--key-at", args->key_times, "A key press at this virtual second")
        ->allow_extra_args(false);
    cmd->add_option("--frames", args->frames_dir,
                    "Write every kept refresh as DIR/000000.png, ...");
    cmd->add_flag("--force", args->force,
                  "Let --frames write into a folder that holds files; its old frames go");
    cmd->add_option("--every", args->every, "Keep every Nth refresh (default 1)");
    cmd->add_option("--speaker-log", args->speaker_log,
                    "Write one line per speaker change: TIME GATE DIVISOR (- for standard output)");
    cmd->add_option("--wav", args->wav,
                    "Write the speaker as a 48 kHz mono 16-bit WAV file (- for standard output)");
    cmd->add_option("--gif", args->gif,
                    "Write every kept refresh as a looping GIF animation, 640x400 (- for "
                    "standard output)");
    cmd->add_option("--gif-size", args->gif_size,
                    "The GIF's size: 640x400 (default) or 320x200, the smallest file");
    cmd->add_flag("--gif-aspect", args->gif_aspect,
                  "Make the GIF 6/5 as high (640x480), as a 4:3 monitor shows it");
    cmd->add_option("--mp4", args->mp4, "Write picture and sound as an MP4 video (needs ffmpeg)");
    cmd->add_option("--mp4-size", args->mp4_size, "The MP4's 4:3 size (default 1440x1080)");
    cmd->add_option("--mp4-fps", args->mp4_fps,
                    "MP4 frames a second, such as 60 (default: the display's own 70.086)");
    cmd->add_option("--mp4-preset", args->mp4_preset,
                    "x264's preset, ultrafast ... veryslow: slower makes a smaller file at the "
                    "same quality (default veryfast)");
    cmd->add_option("--mp4-crf", args->mp4_crf,
                    "x264's quality, 0 (lossless) to 51: each 6 up about halves the file "
                    "(default 12, near lossless for this picture)");
    cmd->add_flag("-q,--quiet", args->quiet, "Print only errors: no progress bar, no summary");
    // Runs when `render` has been parsed, and only prepares the work. An empty name is recorded
    // here and reported later by `run_render`, so the message comes out like the other usage
    // errors.
    cmd->callback([cmd, args, &run] {
        const std::pair<const char*, const std::string*> named[] = {
            {"--frames", &args->frames_dir},
            {"--speaker-log", &args->speaker_log},
            {"--wav", &args->wav},
            {"--gif", &args->gif},
            {"--mp4", &args->mp4}};
        // The count tells `--wav ""` from no `--wav` at all, since both leave the string empty.
        for (const auto& [option, value] : named)
            if (cmd->count(option) > 0 && value->empty()) args->unnamed.push_back(option);
        // Copies the shared pointer, so the arguments live as long as `run` holds this closure.
        run = [args] { return run_render(*args); };
    });
}

}  // namespace app
