/*
 * Turns presented refreshes into numbered PNG files without making the caller wait for the
 * encoding. The calling thread copies each frame into a job and queues it; worker threads take
 * jobs in order, encode them in memory and create the files, which may therefore be completed out
 * of order. One mutex guards the queue, the closing flag and the first error. Finishing drains the
 * queue and joins the workers, so no frame may be written after it.
 */
#include "frontends/headless/frame_writer.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/cleanup.hpp"
#include "files/output.hpp"
#include "machine/virtual/screen.hpp"

namespace frontends::headless {

namespace {

// libpng's errors end the encoding without a word on standard error; the caller says what
// went wrong, once.
[[noreturn]] void png_failed(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns; this lands at the setjmp in write_png.
    png_longjmp(png, 1);
}
void png_warned(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}
// Given no flush function, libpng would fall back on its stdio one, which takes the I/O pointer
// for a FILE.
void png_no_flush(png_structp) {}

}  // namespace

std::string write_png(int dir, const std::string& name, const std::string& shown, int width,
                      int height, bool indexed, const std::uint8_t* pixels,
                      const std::uint8_t* palette) {
    // Encoded in memory, then written with one call (the folder syncs its files before it takes
    // its name).
    std::vector<std::uint8_t> bytes;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // setjmp gives 0 at first; a later libpng error comes back here with 1, so one branch cleans
    // up for every encoding failure.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return shown + ": cannot encode the PNG";
    }
    png_set_write_fn(png, &bytes, png_append, png_no_flush);
    // Frames are many and change little: fast compression, no filtering for indexed images.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_color entries[256];
        for (int i = 0; i < 256; ++i) {
            entries[i].red = palette[i * 3];
            entries[i].green = palette[i * 3 + 1];
            entries[i].blue = palette[i * 3 + 2];
        }
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    // Rows are packed without padding: 320 bytes for an indexed frame 320 wide, 2160 for an RGB
    // one 720 wide.
    const int stride = indexed ? width : width * 3;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, const_cast<png_bytep>(pixels + std::size_t(y) * std::size_t(stride)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // The folder is the run's own temporary one: each file is new in it.
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return shown + ": cannot write: " + std::strerror(errno);
    std::string err = files::write_all(fd, bytes.data(), bytes.size(), shown);
    // close can report a write error that came late; an earlier error is kept in preference to it.
    if (::close(fd) != 0 && err.empty()) err = shown + ": cannot write: " + std::strerror(errno);
    // A partly written file must not stay behind looking like a frame.
    if (!err.empty()) ::unlinkat(dir, name.c_str(), 0);
    return err;
}

FrameWriter::FrameWriter(int dir, std::string shown, unsigned threads)
    : dir_(dir), shown_(std::move(shown)), limit_(std::size_t(threads) * 2) {
    if (threads == 0) threads = 1;
    if (limit_ < 2) limit_ = 2;
    // Every frame allocates its buffers and a deflate state of a few hundred KB; without
    // these, the allocator hands that memory back to the kernel after each one, and the
    // system calls cost more than the encoding.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    // Both settings hold for the whole process. A text frame's 720 x 400 x 3 = 864,000 bytes stay
    // below the 16 MiB threshold, so they come from the reusable heap.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    for (unsigned i = 0; i < threads; ++i) {
        // The threads use the other members at once, which is why `workers_` is declared last and
        // filled here.
        workers_.emplace_back([this] {
            files::leave_signals_to_main_thread();
            work();
        });
    }
}

FrameWriter::~FrameWriter() {
    finish();
}

// Copies all it needs before returning, so the frame's buffers may be reused afterwards. Blocks
// while the queue is full.
void FrameWriter::write(const vpc::Frame& frame) {
    Job job;
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(next_number_++));
    job.name = name;
    if (frame.mode == vpc::VideoMode::graphics) {
        job.indexed = true;
        job.width = vpc::graphics_pixels_wide;
        job.height = vpc::graphics_pixels_high;
        // The zeros stand for a blank refresh: every pixel is index 0, and that entry is black.
        job.palette.assign(768, 0);
        job.pixels.assign(std::size_t(job.width) * std::size_t(job.height), 0);
        if (frame.kind == vpc::Frame::Kind::graphics) {
            for (int i = 0; i < 768; ++i)
                job.palette[std::size_t(i)] = vpc::dac_to_8bit(frame.dac[i]);
            std::memcpy(job.pixels.data(), frame.pixels, job.pixels.size());
        }
    } else {
        job.width = vpc::text_pixels_wide;
        job.height = vpc::text_pixels_high;
        job.pixels.assign(std::size_t(job.width) * std::size_t(job.height) * 3, 0);
        if (frame.kind == vpc::Frame::Kind::text) vpc::render_text_rgb(frame, job.pixels.data());
    }
    std::unique_lock lock(mutex_);
    // Bounds the memory held by waiting frames: with 4 threads, at most 8 are queued.
    space_.wait(lock, [this] { return queue_.size() < limit_; });
    queue_.push_back(std::move(job));
    ready_.notify_one();
}

void FrameWriter::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // Waking to an empty queue means closing; jobs still queued at that point are written
            // first.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            space_.notify_one();
        }
        std::string err = write_png(dir_, job.name, shown_ + "/" + job.name, job.width, job.height,
                                    job.indexed, job.pixels.data(), job.palette.data());
        if (!err.empty()) {
            std::lock_guard lock(mutex_);
            // Later errors are dropped, and the worker carries on with the next job so that a
            // blocked write() still gets its space.
            if (error_.empty()) error_ = err;
            failed_ = true;
        }
    }
}

std::string FrameWriter::finish() {
    {
        // Set under the mutex, so that a worker about to sleep cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) {
        if (t.joinable()) t.join();
    }
    // With no workers left, a second call, such as the destructor's, just returns the same error.
    workers_.clear();
    return error_;
}

}  // namespace frontends::headless
