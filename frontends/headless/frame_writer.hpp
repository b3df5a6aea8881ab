// Writes presented refreshes as PNG files on worker threads, in the order given, into an open
// folder; errors name the file as `shown`/NNNNNN.png.
//   graphics: 8-bit indexed 320x200 whose PLTE is the DAC, each 6-bit v as round(v*255/63)
//   text:     RGB 720x400 as the monitor shows it
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/virtual/pc.hpp"

namespace frontends::headless {

class FrameWriter {
  public:
    FrameWriter(int dir, std::string shown, unsigned threads);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    void write(const vpc::Frame& frame);
    // Waits for every queued file; gives the first error, empty when all were written.
    std::string finish();
    std::int64_t written() const { return next_number_; }
    // True once a file could not be written: the run stops, rather than go on past a gap.
    bool failed() const { return failed_; }

  private:
    struct Job {
        std::string name;
        bool indexed = false;
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;   // indices or RGB
        std::vector<std::uint8_t> palette;  // 256 x RGB, 8-bit
    };
    void work();

    int dir_;
    std::string shown_;
    std::int64_t next_number_ = 0;
    std::mutex mutex_;
    std::condition_variable ready_, space_;
    std::deque<Job> queue_;
    std::size_t limit_;
    bool closing_ = false;
    std::string error_;
    std::atomic<bool> failed_{false};
    std::vector<std::thread> workers_;
};

// One PNG, as the new file `name` in the open folder `dir` (the frames' folder is the run's own
// until it is put in place); an error names the file as `shown`.
std::string write_png(int dir, const std::string& name, const std::string& shown, int width,
                      int height, bool indexed, const std::uint8_t* pixels,
                      const std::uint8_t* palette);

}  // namespace frontends::headless
