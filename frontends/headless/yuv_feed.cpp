/*
 * Hands refreshes from the run to a worker thread that turns them into timed pictures for the
 * pipe. show() queues a copy, repeat() lengthens the newest entry, and the worker takes an entry
 * once a later one or finish() has settled its length. The mutex covers the queue, the spare
 * copies, closing_ and error_, while the colour tables, scaling tables and ring are the worker's
 * as long as it runs. start() has to come before show(), and it joins an earlier worker before it
 * changes any settings.
 */
#include "frontends/headless/yuv_feed.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "frontends/headless/mkv_stream.hpp"
#include "machine/virtual/screen.hpp"

namespace frontends::headless {
namespace {

// New pictures that may wait for the worker: enough to ride out an encoder's uneven pace.
constexpr std::size_t pictures_ahead = 4;

struct Ycc {
    std::uint8_t y, cb, cr;
};

// BT.709 with the video range from 8-bit RGB.
Ycc to_ycc(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring the colour differences
    // to half of full scale either way. Pure blue has luma 18.4, so Cb is 128 + 112 = 240; black
    // gives 16, 128, 128.
    const float r = red, g = green, b = blue;
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const auto byte = [](float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    return {byte(16.0f + luma * (219.0f / 255.0f)),
            byte(128.0f + (b - luma) * (224.0f / 255.0f / 1.8556f)),
            byte(128.0f + (r - luma) * (224.0f / 255.0f / 1.5748f))};
}

}  // namespace

YuvFeed::~YuvFeed() {
    finish();
}

void YuvFeed::start(int fd, int width, int height, std::int64_t rate_num, std::int64_t rate_den) {
    finish();
    fd_ = fd;
    width_ = width;
    height_ = height;
    rate_num_ = rate_num;
    rate_den_ = rate_den;
    frames_ = written_ = 0;
    error_.clear();
    closing_ = false;
    // No source size matches 0, so the first picture rebuilds the scaling tables for the new
    // output size.
    wide_ = high_ = 0;
    frame_bytes_ = std::size_t(width) * std::size_t(height) * 3 / 2;
    const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
    const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    give_pages_ = capacity > 0;
    // One buffer is enough when write() copies. Otherwise the ring outlasts the pipe: a 1 MiB pipe
    // and 640 x 400 pictures of 384000 bytes give 2 + 2 = 4 buffers.
    const std::size_t buffers = give_pages_ ? std::size_t(capacity) / frame_bytes_ + 2 : 1;
    const std::size_t bytes = (frame_bytes_ + std::size_t(page) - 1) / std::size_t(page) * page;
    ring_.clear();
    for (std::size_t i = 0; i < buffers; ++i) {
        void* p = nullptr;
        if (::posix_memalign(&p, std::size_t(page), bytes) != 0) throw std::bad_alloc();
        std::memset(p, 0, bytes);
        ring_.emplace_back(static_cast<std::uint8_t*>(p));
    }
    current_ = 0;
    worker_ = std::thread([this] { work(); });
}

void YuvFeed::show(const vpc::Frame& f) {
    std::unique_lock lock(mutex_);
    // The worker leaves the newest job queued until closing, but takes all before it, so the count
    // falls below the limit and this wait ends even after a write error.
    space_.wait(lock, [this] {
        std::size_t pictures = 0;
        for (const Job& j : queue_) pictures += j.picture != nullptr;
        return pictures < pictures_ahead;
    });
    std::unique_ptr<Copy> c;
    if (!spare_.empty()) {
        c = std::move(spare_.back());
        spare_.pop_back();
    }
    // The copy is filled without the lock, so the worker can go on taking jobs meanwhile.
    lock.unlock();
    if (!c) c = std::make_unique<Copy>();
    c->kind = f.kind;
    c->mode = f.mode;
    c->index = f.index;
    c->cursor = f.cursor;
    // A reused copy keeps old bytes in the arrays skipped here; convert() reads only the ones that
    // belong to the kind.
    if (f.kind != vpc::Frame::Kind::blank) std::memcpy(c->dac.data(), f.dac, 768);
    if (f.kind == vpc::Frame::Kind::graphics) {
        std::memcpy(c->pixels.data(), f.pixels, c->pixels.size());
    } else if (f.kind == vpc::Frame::Kind::text) {
        std::memcpy(c->cells.data(), f.cells, c->cells.size());
        std::memcpy(c->font.data(), f.font, c->font.size());
        std::memcpy(c->attribute_map.data(), f.attribute_map, c->attribute_map.size());
    }
    lock.lock();
    queue_.push_back({std::move(c), 0});
    ready_.notify_one();
}

void YuvFeed::repeat(std::int64_t n) {
    std::lock_guard lock(mutex_);
    // The last queued job is the picture now shown, because the worker does not take it before
    // closing. An empty queue therefore means that nothing has been shown since start, or that
    // finish() has drained it.
    if (n <= 0 || queue_.empty()) return;
    frames_ += n;
    queue_.back().frames += n;
}

std::string YuvFeed::finish() {
    if (!worker_.joinable()) return error_;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        ready_.notify_one();
    }
    worker_.join();
    return error_;
}

void YuvFeed::work() {
    // After an error the jobs are still taken, so that show() never waits on a full queue.
    const std::vector<std::uint8_t> head = mkv::stream_header(width_, height_);
    bool ok = write_all(head.data(), head.size(), false);
    for (;;) {
        Job job;
        {
            // A picture's duration is known once the next one comes, or at the end.
            std::unique_lock lock(mutex_);
            // After closing, even a single job is taken, so the queue drains fully before the
            // thread returns.
            ready_.wait(lock, [this] { return closing_ || queue_.size() > 1; });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // A picture replaced before any frame showed it is not sent.
        if (ok && job.frames > 0) {
            convert(*job.picture);
            ok = write_picture(job.frames);
        }
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(job.picture));
        space_.notify_one();
    }
}

// Frame `frame`'s start in microseconds, rounded: within half a microsecond of the exact time,
// so the reader puts it at the very frame of its rate.
std::uint64_t YuvFeed::start_us(std::int64_t frame) const {
    const auto k = std::uint64_t(frame), num = std::uint64_t(rate_num_);
    const std::uint64_t per_num = std::uint64_t(rate_den_) * 1'000'000;  // us * num a frame
    // Splitting off whole multiples of num keeps the products small, and num / 2 rounds to
    // nearest. At 70 / 1, frame 71 is 1 * 1000000 + (1000000 + 35) / 70 = 1014286 us.
    return k / num * per_num + ((k % num) * per_num + num / 2) / num;
}

bool YuvFeed::write_picture(std::int64_t frames) {
    const std::uint64_t start = start_us(written_);
    written_ += frames;
    // The duration is the difference of two rounded starts, so pictures meet without gaps and
    // rounding does not add up: single frames at 70 a second last 14286, then 14285 us.
    const auto head = mkv::picture_header(start, start_us(written_) - start, frame_bytes_);
    // The header is copied into the pipe because its memory is freed on return; only ring buffers
    // live long enough to be given away.
    return write_all(head.data(), head.size(), false) &&
           write_all(ring_[current_].get(), frame_bytes_, give_pages_);
}

bool YuvFeed::write_all(const std::uint8_t* p, std::size_t left, bool pages) {
    while (left > 0) {
        ssize_t n = -1;
        if (pages) {
            iovec v{const_cast<std::uint8_t*>(p), left};
            n = ::vmsplice(fd_, &v, 1, 0);
            if (n < 0 && errno != EINTR && errno != EPIPE && errno != EAGAIN) {
                // Clearing the member too makes later pictures go straight to write(); the loop
                // carries on from the bytes still left.
                give_pages_ = pages = false;  // not a pipe after all, or refused: copies instead
                continue;
            }
        } else {
            n = ::write(fd_, p, left);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::lock_guard lock(mutex_);
            error_ = "ffmpeg stopped reading";
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

void YuvFeed::set_scale(int wide, int high) {
    if (wide == wide_ && high == high_) return;
    wide_ = wide;
    high_ = high;
    column_.resize(std::size_t(width_));
    row_.resize(std::size_t(height_));
    // Widening to 64 bits keeps the product from overflowing, and rounding down keeps the index
    // below the source width: from 320 to 1440 wide, column 1439 shows dot 1439 * 320 / 1440 =
    // 319.
    for (int x = 0; x < width_; ++x) column_[std::size_t(x)] = int(std::int64_t(x) * wide / width_);
    for (int y = 0; y < height_; ++y) row_[std::size_t(y)] = int(std::int64_t(y) * high / height_);
    line_.resize(std::size_t(wide));
    for (int k = 0; k < 2; ++k) {
        sum_cb_[k].resize(std::size_t(width_ / 2));
        sum_cr_[k].resize(std::size_t(width_ / 2));
    }
}

// Cb and Cr of the two source dots that each output chroma column covers, added.
void YuvFeed::row_sums(int row, std::vector<std::uint16_t>& cb, std::vector<std::uint16_t>& cr) {
    const std::uint8_t* e = entries_.data() + std::size_t(row) * std::size_t(wide_);
    for (std::size_t cx = 0; cx < cb.size(); ++cx) {
        const std::uint8_t a = e[column_[2 * cx]], b = e[column_[2 * cx + 1]];
        // Two bytes add up to at most 510, which is why the sums are 16 bits wide.
        cb[cx] = std::uint16_t(cb_[a] + cb_[b]);
        cr[cx] = std::uint16_t(cr_[a] + cr_[b]);
    }
}

void YuvFeed::convert(const Copy& c) {
    const bool text = c.mode == vpc::VideoMode::text;
    const int w = text ? vpc::text_pixels_wide : vpc::graphics_pixels_wide;
    const int h = text ? vpc::text_pixels_high : vpc::graphics_pixels_high;
    set_scale(w, h);
    entries_.resize(std::size_t(w) * std::size_t(h));
    if (c.kind == vpc::Frame::Kind::blank) {
        // A blank refresh becomes a picture of entry 0 with a wholly black table, so the scaling
        // below needs no special case.
        std::fill(entries_.begin(), entries_.end(), 0);
        const Ycc black = to_ycc(0, 0, 0);
        y_.fill(black.y);
        cb_.fill(black.cb);
        cr_.fill(black.cr);
    } else {
        for (std::size_t i = 0; i < 256; ++i) {
            const Ycc v = to_ycc(vpc::dac_to_8bit(c.dac[i * 3]), vpc::dac_to_8bit(c.dac[i * 3 + 1]),
                                 vpc::dac_to_8bit(c.dac[i * 3 + 2]));
            y_[i] = v.y;
            cb_[i] = v.cb;
            cr_[i] = v.cr;
        }
        if (c.kind == vpc::Frame::Kind::graphics) {
            std::memcpy(entries_.data(), c.pixels.data(), entries_.size());
        } else {
            vpc::Frame f;
            f.kind = c.kind;
            f.mode = c.mode;
            f.index = c.index;
            f.cursor = c.cursor;
            f.dac = c.dac.data();
            f.cells = c.cells.data();
            f.font = c.font.data();
            f.attribute_map = c.attribute_map.data();
            vpc::render_text_entries(f, entries_.data());
        }
    }

    // The next buffer of the ring; the one before it may still be in the pipe.
    current_ = (current_ + 1) % ring_.size();
    const std::size_t W = std::size_t(width_);
    std::uint8_t* luma = ring_[current_].get();
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* o = luma + std::size_t(y) * W;
        const int sy = row_[std::size_t(y)];
        // Rows that share a source row are adjacent, as row_ never decreases, so the row just
        // above is already the finished result.
        if (y > 0 && sy == row_[std::size_t(y - 1)]) {
            std::memcpy(o, o - W, W);
            continue;
        }
        const std::uint8_t* e = entries_.data() + std::size_t(sy) * std::size_t(w);
        // Colours are looked up once per source dot, then spread over the wider output row through
        // column_.
        for (int x = 0; x < w; ++x) line_[std::size_t(x)] = y_[e[x]];
        for (std::size_t x = 0; x < W; ++x) o[x] = line_[std::size_t(column_[x])];
    }
    // Both chroma planes follow the luma directly, each a quarter of its size, which needs even
    // sides to add up to frame_bytes_.
    const std::size_t cw = W / 2, ch = std::size_t(height_) / 2;
    std::uint8_t* cb = luma + W * std::size_t(height_);
    std::uint8_t* cr = cb + cw * ch;
    // Sums left from the last picture were made with its colours, so neither slot may be matched
    // by row number.
    sum_row_[0] = sum_row_[1] = -1;
    for (std::size_t cy = 0; cy < ch; ++cy) {
        const int r0 = row_[2 * cy], r1 = row_[2 * cy + 1];
        if (cy > 0 && r0 == row_[2 * cy - 2] && r1 == row_[2 * cy - 1]) {
            std::memcpy(cb + cy * cw, cb + (cy - 1) * cw, cw);
            std::memcpy(cr + cy * cw, cr + (cy - 1) * cw, cw);
            continue;
        }
        // The sums of the two source rows, each made once: a row is often the next pair's too.
        int k0 = sum_row_[0] == r0 ? 0 : sum_row_[1] == r0 ? 1 : -1;
        if (k0 < 0) {
            // A missing r0 goes into the slot that does not hold r1, so sums that are still needed
            // survive.
            k0 = sum_row_[0] == r1 ? 1 : 0;
            row_sums(r0, sum_cb_[k0], sum_cr_[k0]);
            sum_row_[k0] = r0;
        }
        // Looks in the other slot first, then shares r0's slot when both rows are the same. From
        // 200 to 1080 rows, output rows 10 and 11 show source rows 1 and 2: row 1 is still held
        // from the pair before, and only row 2 is summed.
        int k1 = sum_row_[1 - k0] == r1 ? 1 - k0 : r1 == r0 ? k0 : -1;
        if (k1 < 0) {
            k1 = 1 - k0;
            row_sums(r1, sum_cb_[k1], sum_cr_[k1]);
            sum_row_[k1] = r1;
        }
        const std::uint16_t *b0 = sum_cb_[k0].data(), *b1 = sum_cb_[k1].data();
        const std::uint16_t *c0 = sum_cr_[k0].data(), *c1 = sum_cr_[k1].data();
        std::uint8_t* ob = cb + cy * cw;
        std::uint8_t* oc = cr + cy * cw;
        for (std::size_t cx = 0; cx < cw; ++cx) {
            // Four values are added in int, so nothing wraps, and the 2 rounds the quarter to
            // nearest: 100, 100, 101 and 101 give 404 >> 2 = 101.
            ob[cx] = std::uint8_t((b0[cx] + b1[cx] + 2) >> 2);
            oc[cx] = std::uint8_t((c0[cx] + c1[cx] + 2) >> 2);
        }
    }
}

}  // namespace frontends::headless
