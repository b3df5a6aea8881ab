// Presented refreshes and the speaker as an H.264 + AAC MP4 file, through the ffmpeg program.
//
// Picture: each refresh as the monitor shows it, scaled to the 4:3 output size and converted
// to BT.709 video-range Y'CbCr 4:2:0 here, on a worker thread (yuv_feed.hpp: a refresh has
// few colours, so this is cheap here and spares ffmpeg a conversion on one thread), and
// streamed through a pipe of 1 MB (given the pictures' pages, not copies) into ffmpeg's
// standard input while the run goes; no frame is stored. Only the pictures that changed go,
// each once with its start and duration (a Matroska stream, mkv_stream.hpp); ffmpeg repeats
// each for the frames it lasts at the constant rate and encodes them (libx264, preset veryfast
// and CRF 12 unless asked otherwise) into a picture-only file. Rate: the display's
// own, 25175000 / 359200 frames a second (output frame k is refresh k; a refresh the run skipped
// repeats the one before), or a fixed rate such as 60, whose frame k shows the refresh current at k
// / rate seconds of virtual time.
//
// Sound: the samples go to a WAV file as they come. Once the run is over a second, copying
// pass of ffmpeg joins the encoded picture and the sound (AAC) into the output. Doing it in
// two passes keeps the run from ever waiting on ffmpeg's reading order of two live pipes;
// the cost is the two temporary files (picture-only MP4, WAV), kept in a private folder next
// to the output (ffmpeg runs in it) and removed at the end. ffmpeg's messages come through a
// pipe into memory. Before the joined file takes the target's name its top-level boxes are
// checked: an ffmpeg that ends with 0 but wrote no MP4 is an error. The joined file is the output's
// temporary file (files/output.hpp), renamed into place by commit(); an MP4 is never written to a
// stream, as it needs a seekable file. ffmpeg runs listed for cleanup, so a signal ends it too.
// Both streams start at virtual time 0; the first refresh comes within one refresh of it, so
// picture and sound agree within a refresh.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "files/output.hpp"
#include "frontends/headless/wav_writer.hpp"
#include "frontends/headless/yuv_feed.hpp"
#include "frontends/refresh_key.hpp"
#include "machine/virtual/pc.hpp"

namespace frontends::headless {

// The display's rate as the rational ffmpeg is given: dot clock / dots a frame.
inline constexpr std::int64_t display_rate_num = 25175000;
inline constexpr std::int64_t display_rate_den = 800 * 449;

// x264's presets, fastest first: each slower one makes a smaller file at the same CRF.
inline constexpr const char* x264_presets[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

// The ffmpeg program found on PATH, or empty.
std::string find_ffmpeg();

// What an ffmpeg process writes on standard output and error, kept in memory (so a full disk
// still gives its message), the last 64 KiB of it.
class FfmpegLog {
  public:
    FfmpegLog() = default;
    ~FfmpegLog() { finish(); }
    FfmpegLog(const FfmpegLog&) = delete;
    FfmpegLog& operator=(const FfmpegLog&) = delete;

    // A new log: the descriptor to give the process, or -1 when no pipe could be made.
    int start();
    // Once the process is started: this program's copy of the descriptor goes.
    void started();
    // Waits for the process's end of the pipe to close; gives what it wrote.
    std::string finish();

  private:
    int read_ = -1, write_ = -1;
    std::thread reader_;
    std::string text_;
};

class Mp4Writer {
  public:
    Mp4Writer() = default;
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // Starts ffmpeg for a `width` x `height` file at `fps` frames a second, 0 for the display's
    // rate, with x264's `preset` and `crf`; gives an error naming `path`, empty on success.
    std::string open(const std::string& path, int width, int height, int fps,
                     const std::string& preset = "veryfast", int crf = 12);
    void add(const vpc::Frame& frame);
    void add_audio(const std::int16_t* samples, std::size_t n) { wav_.write(samples, n); }
    // Ends the picture at virtual time `end`, then with `final_screen` (the screen as the run
    // left it, when given) for one more frame; joins picture and sound into the output's
    // temporary file.
    std::string finish(vpc::Nanos end, const vpc::Frame* final_screen);
    // Renames the finished file into place.
    std::string commit() { return file_.commit(); }
    bool is_open() const { return pid_ > 0; }

  private:
    void show(const vpc::Frame& frame);
    void put_current();
    void emit_until(vpc::Nanos t);
    std::string run_to_end(pid_t pid, const char* what);
    void discard();

    std::string path_, temp_dir_, ffmpeg_;
    files::Output file_;
    files::ScratchFolder scratch_;
    FfmpegLog log_;
    int pid_slot_ = -1;
    int width_ = 0, height_ = 0, fps_ = 0;
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string error_;
    WavWriter wav_;
    YuvFeed feed_;
    RefreshKey key_;  // what the refresh shown was made of
    bool have_current_ = false;
    std::int64_t next_index_ = 0;  // display rate: refresh number of the next output frame
    std::int64_t frames_out_ = 0;  // output frames written
};

}  // namespace frontends::headless
