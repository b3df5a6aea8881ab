// Presented refreshes as one looping GIF animation, written as the refreshes come.
//
// Size: 640 x 400 (or 320 x 200, the smallest file), or with the 4:3 correction 640 x 480
// (320 x 240), which repeats every fifth row as the monitor's taller pixels would show.
// Output pixel (x, y) shows the refresh's pixel (x * w / width, y * h / height), where w x h
// is the mode's own size: a graphics pixel (320 x 200) is a 2 x 2 block at 640 x 400; a text
// screen (720 x 400) sampled onto 640 columns loses exactly the ninth column of each 9-dot
// cell (x = 8k + j shows column 9k + j), the gap between cells, blank but for the
// line-drawing codes C0h..DFh.
//
// Timing: viewers show a delay of 0 or 1 hundredth as 10 hundredths, so no frame is shorter
// than 2. A refresh starts at its time rounded to the nearest hundredth (the first at 0), and
// the rounding is never carried on, so the delays add up to the run's length within 5 ms.
// Refreshes that start within 2 hundredths of the frame being made merge into it: the frame
// shows the last of them. A refresh that stays on screen 20 ms or more is always shown (the
// one before the final screen aside: that screen is shown for 2 hundredths at the run's end,
// taken from the frame before, or, when that frame is as short, in its place). A frame
// longer than the 16-bit delay allows is continued by empty frames.
//
// Frames: the rectangle of output pixels whose colour differs from what the decoder shows
// (a DAC change alone can change every pixel's colour), drawn over the frame before
// (disposal: none). Refreshes are compared at their own size, before scaling; one that
// shows exactly what its predecessor showed is found from what it is made of (DAC, pixels or
// the text screen's cells, font and attribute map) and only lengthens the frame. Inside the
// rectangle, unchanged pixels are written transparent (an index of the frame's table that
// none of its changed pixels needs), and the plain form, every pixel in its colour, is
// encoded as well when it may be smaller; the smaller is written.
//
// Colours: the global table is the first refresh's DAC, each 6-bit v as round(v * 255 / 63).
// A frame whose colours it holds is drawn through it; any other frame carries a local table
// of just its colours, as few entries as a power of two allows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/output.hpp"
#include "frontends/refresh_key.hpp"
#include "machine/virtual/pc.hpp"

struct GifFileType;

namespace frontends::headless {

inline constexpr int gif_width = 640;
inline constexpr int gif_height = 400;

// The GIF's height with the 4:3 correction, for a width of 640 or 320.
constexpr int gif_aspect_height(int height) {
    return height * 6 / 5;
}

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Creates the file under a temporary name for a `width` x `height` animation (640 x 400,
    // 320 x 200, or either with the 4:3 height); gives an error naming `path`, empty on
    // success.
    std::string open(const std::string& path, int width, int height);
    // A refresh shown from `time` on (the first one from time 0).
    void add(const vpc::Frame& frame, vpc::Nanos time);
    // Ends the last frame at `end` and completes the file.
    std::string finish(vpc::Nanos end);
    // Renames the finished file into place.
    std::string commit() { return file_.commit(); }
    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    std::int64_t frames_written() const { return frames_written_; }

  private:
    // A refresh at its own size: each pixel's DAC entry, and the entries' colours.
    struct Shot {
        bool valid = false;
        int wide = 0, high = 0;
        std::vector<std::uint8_t> index;
        std::array<std::uint32_t, 256> colour{};  // 0xRRGGBB
    };
    // The output rectangle that changes (right and bottom exclusive), the same in the shot's
    // pixels, and which of the shot's pixels change.
    struct Change {
        int left = 0, top = 0, right = 0, bottom = 0;
        int native_left = 0, native_top = 0, native_right = 0, native_bottom = 0;
        std::vector<std::uint8_t> mask;
        bool empty() const { return right <= left; }
    };
    // A frame whose picture is known: from `start` (hundredths) on; its change against the
    // frame before it once that is known.
    struct Held {
        bool valid = false;
        Shot shot;
        std::int64_t start = 0;
        std::int64_t delay = 0;
        Change change;
    };

    void shoot(const vpc::Frame& frame, Shot& out);
    void set_scale(int wide, int high);
    void diff(const Shot& before, const Shot& after, Change& c);
    void settle(std::int64_t end);
    void write_held();
    void encode(const Shot& shot, const Change& change, std::int64_t delay);
    bool encode_image(const Change& change, const Shot& shot, bool transparent);
    void put_frame(const std::vector<std::uint8_t>& image, int transparent, std::int64_t delay);
    void put(const void* bytes, std::size_t n);
    void flush();
    void fail(const std::string& what);
    void discard();
    static int collect(GifFileType* gif, const std::uint8_t* bytes, int n);

    std::string path_;
    files::Output file_;
    int fd_ = -1;
    std::string error_;
    int width_ = gif_width, height_ = gif_height;
    std::vector<std::uint8_t> out_;  // bytes not yet written to the file

    // giflib as the LZW coder of one image at a time; its bytes land in `image_`.
    GifFileType* coder_ = nullptr;
    std::vector<std::uint8_t> image_, candidate_;

    RefreshKey key_;  // what the last refresh was made of
    Shot shown_;      // what a decoder shows after the written frames
    Held held_;       // the frame before `pending_`, written once it can't change
    Held pending_;    // the frame being made; its end is not known yet
    Shot scratch_;
    bool started_ = false;

    std::array<std::uint8_t, 768> global_{};
    bool global_set_ = false;
    // Scaling for the shot size in force: the source column and row of each output one, and
    // the first output column and row of each source one (one more at the end).
    int scale_wide_ = 0, scale_high_ = 0;
    std::vector<int> column_, row_, first_x_, first_y_;
    std::vector<std::uint8_t> line_, pixels_;
    std::int64_t frames_written_ = 0;
};

}  // namespace frontends::headless
