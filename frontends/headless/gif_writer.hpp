// Presented refreshes as one looping GIF animation, written as the refreshes come.
//
// Size: 640 x 400, or 640 x 480 with the 4:3 correction. One size serves both modes, and
// neither loses a pixel that matters: a graphics pixel (320 x 200) is a 2 x 2 block; a text
// screen (720 x 400) loses the ninth column of each 9-dot cell, which nearest-neighbour
// sampling of 720 onto 640 columns drops exactly (x = 8k + j shows column 9k + j). That column
// is the gap between cells, blank but for the line-drawing codes C0h..DFh. The 4:3 correction
// repeats every fifth row (400 -> 480), as the monitor's taller pixels would show.
//
// Colours: each frame's colour table is the DAC of its refresh, each 6-bit v as
// round(v * 255 / 63), so an index of the frame buffer is the same index in the GIF. A text
// screen shows at most 16 DAC entries, those the attribute map points at; each of its pixels
// is the entry its colour comes from. A blanked screen is index 0 of an all-black table. The
// first frame's table is the global one; a later frame carries a local table only when its
// table differs from the global one, since a frame without one is decoded through the global
// table, not through the previous frame's.
//
// Frames: a frame holds only the rectangle whose colours differ from what the decoder shows
// so far (a DAC change alone can change every pixel's colour), drawn over the previous frame
// (disposal: none). A refresh that shows exactly what is on the canvas lengthens the frame
// before it. The first frame starts at virtual time 0; each frame lasts until the next
// different refresh, the last until the end of the run. Delays are hundredths of a second,
// each boundary rounded to the nearest hundredth, so the rounding never accumulates: the
// delays add up to the run's length within 5 ms. A frame longer than the 16-bit delay allows
// is continued by one-pixel frames that repeat what is shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/output.hpp"
#include "machine/virtual/pc.hpp"

struct GifFileType;

namespace frontends::headless {

inline constexpr int gif_width = 640;
inline constexpr int gif_height = 400;
inline constexpr int gif_aspect_height = 480;

// A refresh as the GIF shows it: indices at the GIF's size and the 256 x RGB table.
struct GifImage {
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> palette{};
};

// Converts `frame` to `width` x `height` (640 x 400 or 640 x 480) as described above.
void gif_image_of(const vpc::Frame& frame, int width, int height, GifImage& out);

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Creates the file under a temporary name (or opens the stream: files/output.hpp); gives
    // an error naming `path`, empty on success.
    std::string open(const std::string& path, bool aspect_corrected);
    // A refresh shown from `time` on (the first one from time 0).
    void add(const vpc::Frame& frame, vpc::Nanos time);
    // Ends the last frame at `end` and completes the file.
    std::string finish(vpc::Nanos end);
    // Renames the finished file into place.
    std::string commit() { return out_.commit(); }
    bool is_open() const { return file_ != nullptr; }
    bool failed() const { return !error_.empty(); }
    std::int64_t frames_written() const { return frames_written_; }

  private:
    struct Rect {
        int left = 0, top = 0, width = 0, height = 0;
    };
    void put_pending(vpc::Nanos end);
    void put_frame(const Rect& r, const std::uint8_t* indices, int stride,
                   const std::uint8_t* palette, int delay);
    void fail(int code);
    void discard();

    std::string path_;
    files::Output out_;
    GifFileType* file_ = nullptr;
    std::string error_;
    int width_ = gif_width, height_ = gif_height;
    GifImage image_;                          // the refresh being converted
    std::vector<std::uint32_t> canvas_;       // what a decoder shows now, as 0xRRGGBB
    std::array<std::uint8_t, 768> global_{};  // the global colour table
    bool started_ = false;
    // The frame written once its end is known.
    bool pending_ = false;
    Rect pending_rect_;
    std::vector<std::uint8_t> pending_indices_;
    std::array<std::uint8_t, 768> pending_palette_{};
    vpc::Nanos pending_start_ = 0;
    std::uint32_t pending_corner_ = 0;  // the canvas's top left pixel once it is shown
    std::int64_t frames_written_ = 0;
};

}  // namespace frontends::headless
