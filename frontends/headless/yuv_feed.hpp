// Refreshes as yuv420p pictures into a pipe, in a Matroska stream (mkv_stream.hpp), converted
// on a worker thread so that the run, the conversion and the encoder at the pipe's other end go
// on at the same time. Each picture goes once, with its start and duration at the stream's
// constant rate: the reader repeats it for as many frames as it lasts, so the pipe carries only
// the pictures that changed.
//
// Conversion: each refresh as the monitor shows it (graphics 320 x 200 through the DAC, text
// 720 x 400), scaled by nearest neighbour to the output size (output pixel (x, y) shows
// (x * w / width, y * h / height)), in BT.709 video-range Y'CbCr (Y 16..235, Cb and Cr
// 16..240). Every dot is a DAC entry (text dots through the attribute map), so a refresh's
// colours are a 256-entry table of Y, Cb and Cr made once a refresh. Y is gathered once per
// source row and copied to the output rows that repeat it; Cb and Cr at half size each way
// are the rounded mean of the four output pixels they cover, from sums of horizontal pairs
// made once per source row. A refresh that repeats the one before is not converted again.
// The pipe is given the pictures' pages (vmsplice) rather than copies; the small headers
// between them are written.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/virtual/pc.hpp"

namespace frontends::headless {

class YuvFeed {
  public:
    YuvFeed() = default;
    ~YuvFeed();
    YuvFeed(const YuvFeed&) = delete;
    YuvFeed& operator=(const YuvFeed&) = delete;

    // Starts writing `width` x `height` frames (even sides) at `rate_num` / `rate_den` frames
    // a second into `fd`, which stays the caller's.
    void start(int fd, int width, int height, std::int64_t rate_num, std::int64_t rate_den);
    // From now on the frames show `frame` (copied; converted on the worker).
    void show(const vpc::Frame& frame);
    // `n` more frames of what is shown; none before the first show().
    void repeat(std::int64_t n);
    // Waits until every frame is written; gives the first error, empty when none.
    std::string finish();
    bool running() const { return worker_.joinable(); }
    // The frames given so far (shown or repeated).
    std::int64_t frames() const { return frames_; }

  private:
    // What a refresh is made of, owned.
    struct Copy {
        vpc::Frame::Kind kind = vpc::Frame::Kind::blank;
        vpc::VideoMode mode = vpc::VideoMode::text;
        std::int64_t index = 0;
        std::uint16_t cursor = 0xFFFF;
        std::array<std::uint8_t, 768> dac{};
        std::array<std::uint8_t, 64000> pixels{};
        std::array<std::uint8_t, 4000> cells{};
        std::array<std::uint8_t, 8192> font{};
        std::array<std::uint8_t, 16> attribute_map{};
    };
    struct Job {
        std::unique_ptr<Copy> picture;  // a new picture
        std::int64_t frames = 0;        // how many frames it lasts: complete once a job follows
    };
    void work();
    void convert(const Copy& c);
    void set_scale(int wide, int high);
    void row_sums(int row, std::vector<std::uint16_t>& cb, std::vector<std::uint16_t>& cr);
    std::uint64_t start_us(std::int64_t frame) const;
    bool write_picture(std::int64_t frames);
    bool write_all(const std::uint8_t* p, std::size_t bytes, bool pages);

    int fd_ = -1;
    int width_ = 0, height_ = 0;
    std::int64_t rate_num_ = 1, rate_den_ = 1;
    std::int64_t frames_ = 0;

    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<Job> queue_;
    std::vector<std::unique_ptr<Copy>> spare_;  // copies to reuse
    bool closing_ = false;
    std::string error_;
    std::thread worker_;

    // The worker's.
    std::vector<std::uint8_t> entries_;  // the refresh's DAC entry of each dot
    std::array<std::uint8_t, 256> y_{}, cb_{}, cr_{};
    int wide_ = 0, high_ = 0;
    std::vector<int> column_, row_;
    std::vector<std::uint8_t> line_;
    std::vector<std::uint16_t> sum_cb_[2], sum_cr_[2];
    int sum_row_[2] = {-1, -1};
    std::int64_t written_ = 0;  // frames sent, the start of the next picture
    // The pictures (Y, then Cb and Cr), page-aligned: the pipe is given their pages rather
    // than a copy, so a picture is made again only in a buffer whose pages the pipe can no
    // longer hold (it holds at most its capacity, and the ring is longer than that; a header
    // takes room in the pipe too, leaving less for pictures).
    struct Aligned {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<std::uint8_t, Aligned>> ring_;
    std::size_t frame_bytes_ = 0;
    std::size_t current_ = 0;
    bool give_pages_ = true;  // vmsplice; false after it was refused: plain writes
};

}  // namespace frontends::headless
