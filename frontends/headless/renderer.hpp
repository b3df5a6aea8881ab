// The headless front end: runs an intro on the virtual PC as fast as the host allows, with
// keys pressed at scripted virtual times, and writes what the monitor and speaker did.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontends/session.hpp"
#include "intro/exit_line.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"

namespace frontends::headless {

struct RenderOptions {
    double seconds = 30.0;            // virtual seconds at most
    vpc::StartProgram start_program;  // what the start screen lists and starts
    intro::ExitLine exit_line = intro::scrambled_exit_line;  // the intro's, scrambled
    std::vector<double> key_times;          // a key press at each of these virtual seconds
    std::string frames_dir;                 // PNG per kept refresh, when set
    bool frames_force = false;              // frames_dir may hold files; its old frames go
    std::vector<std::string> inputs;        // what the run reads: no frame may replace one
    int every = 1;                          // keep every Nth refresh
    std::string speaker_log;                // speaker change log, when set
    std::string wav;                        // the speaker as 48 kHz mono 16-bit WAV, when set
    std::string gif;                        // every refresh as a looping GIF animation, when set
    int gif_width = 640, gif_height = 400;  // 640 x 400 or 320 x 200, or 480 / 240 high (4:3)
    std::string mp4;  // picture and speaker as an MP4 through ffmpeg, when set
    int mp4_width = 1440, mp4_height = 1080;
    int mp4_fps = 0;                      // MP4 frames a second; 0: the display's own rate
    std::string mp4_preset = "veryfast";  // x264's speed against size
    int mp4_crf = 12;                     // x264's quality: 0 lossless .. 51
    unsigned threads = 0;                 // PNG encoders; 0: one per core
    // Called now and then with the virtual time reached, for a progress display.
    std::function<void(vpc::Nanos)> progress;
};

struct RenderReport {
    RunResult run;
    std::string standard_output;  // the bytes the intro wrote
    std::int64_t refreshes = 0;   // refreshes presented
    std::int64_t frames_written = 0;
    std::int64_t gif_frames = 0;  // GIF frames, after identical and short refreshes were merged
    vpc::Frame::Kind last_kind = vpc::Frame::Kind::blank;
};

// The key that scripted presses deliver: Enter (scan code 1Ch, ASCII 0Dh).
inline constexpr std::uint16_t scripted_key = 0x1C0D;

// Runs `data` in place and writes the outputs asked for (files/output.hpp: temporary files
// renamed into place once all are complete). A refusal or a failure while writing is given in
// `error`, and then no target has changed.
RenderReport render(intro::IntroData& data, const RenderOptions& options, std::string& error);

}  // namespace frontends::headless
