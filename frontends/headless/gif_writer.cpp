#include "frontends/headless/gif_writer.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/output.hpp"
#include "machine/virtual/screen.hpp"

namespace frontends::headless {
namespace {

constexpr vpc::Nanos hundredth = 10'000'000;
// The shortest delay every viewer shows as it is written.
constexpr std::int64_t shortest_delay = 2;
// The delay field of a graphic control extension is 16 bits of hundredths.
constexpr std::int64_t longest_delay = 0xFFFF;
// Bytes gathered before a write to the file.
constexpr std::size_t write_chunk = 1 << 16;
// Below this many pixels both encodings of a frame are cheap enough to try; above it, the
// plain one only when most of its pixels change.
constexpr int small_frame = 16384;

// A frame that changes nothing: one pixel, transparent (entry 0 of a local table of two).
// Descriptor at (0, 0), 1 x 1, local table; the table; LZW of clear, 0, end.
constexpr std::uint8_t empty_image[] = {0x2C, 0, 0, 0, 0, 1, 0, 1,    0,    0x80, 0,
                                        0,    0, 0, 0, 0, 2, 2, 0x44, 0x01, 0};

std::int64_t hundredths_at(vpc::Nanos t) {
    return (t + hundredth / 2) / hundredth;
}

void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// The table depth (bits) that holds `n` entries: 1 to 8.
int depth_for(int n) {
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    return bits;
}

}  // namespace

GifWriter::~GifWriter() {
    discard();
}

int GifWriter::collect(GifFileType* gif, const std::uint8_t* bytes, int n) {
    auto* self = static_cast<GifWriter*>(gif->UserData);
    self->image_.insert(self->image_.end(), bytes, bytes + n);
    return n;
}

void GifWriter::discard() {
    if (coder_) {
        int code = 0;
        EGifCloseFile(coder_, &code);
        coder_ = nullptr;
    }
    fd_ = -1;  // file_'s own descriptor
    file_.discard();
}

void GifWriter::fail(const std::string& what) {
    if (error_.empty()) error_ = path_ + ": cannot write the GIF: " + what;
}

std::string GifWriter::open(const std::string& path, int width, int height) {
    discard();
    path_ = path;
    width_ = width;
    height_ = height;
    started_ = global_set_ = false;
    held_.valid = pending_.valid = shown_.valid = false;
    key_.forget();
    out_.clear();
    scale_wide_ = scale_high_ = 0;
    frames_written_ = 0;
    error_.clear();
    // A temporary file renamed into place by commit(), or a stream (files/output.hpp).
    if (const std::string err = file_.open(path); !err.empty()) return err;
    fd_ = file_.fd();
    // The coder writes into image_; its screen descriptor and global table are thrown away,
    // this writer puts its own.
    int code = 0;
    coder_ = EGifOpen(this, &GifWriter::collect, &code);
    if (coder_) {
        GifColorType colours[256] = {};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        if (EGifPutScreenDesc(coder_, width_, height_, 8, 0, map) == GIF_ERROR) {
            code = coder_->Error;
            EGifCloseFile(coder_, nullptr);
            coder_ = nullptr;
        }
        GifFreeMapObject(map);
    }
    if (!coder_) {
        const std::string err = path + ": cannot write the GIF: " + GifErrorString(code);
        discard();
        return err;
    }
    return {};
}

void GifWriter::shoot(const vpc::Frame& f, Shot& out) {
    const bool text = f.mode == vpc::VideoMode::text;
    out.valid = true;
    out.wide = text ? vpc::text_pixels_wide : vpc::graphics_pixels_wide;
    out.high = text ? vpc::text_pixels_high : vpc::graphics_pixels_high;
    const std::size_t n = std::size_t(out.wide) * std::size_t(out.high);
    out.index.resize(n);
    out.colour.fill(0);
    if (f.kind == vpc::Frame::Kind::blank) {
        std::memset(out.index.data(), 0, n);
        return;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t* c = f.dac + i * 3;
        out.colour[i] = std::uint32_t(vpc::dac_to_8bit(c[0])) << 16 |
                        std::uint32_t(vpc::dac_to_8bit(c[1])) << 8 | vpc::dac_to_8bit(c[2]);
    }
    if (f.kind == vpc::Frame::Kind::graphics) {
        out.wide = vpc::graphics_pixels_wide;
        out.high = vpc::graphics_pixels_high;
        out.index.assign(f.pixels, f.pixels + n);
    } else {
        vpc::render_text_entries(f, out.index.data());
    }
}

void GifWriter::set_scale(int wide, int high) {
    if (wide == scale_wide_ && high == scale_high_) return;
    scale_wide_ = wide;
    scale_high_ = high;
    column_.resize(std::size_t(width_));
    row_.resize(std::size_t(height_));
    first_x_.assign(std::size_t(wide) + 1, width_);
    first_y_.assign(std::size_t(high) + 1, height_);
    for (int x = width_ - 1; x >= 0; --x) {
        column_[std::size_t(x)] = int(std::int64_t(x) * wide / width_);
        first_x_[std::size_t(column_[std::size_t(x)])] = x;
    }
    for (int y = height_ - 1; y >= 0; --y) {
        row_[std::size_t(y)] = int(std::int64_t(y) * high / height_);
        first_y_[std::size_t(row_[std::size_t(y)])] = y;
    }
    // A source column or row that no output one shows starts where the next one does.
    for (int x = wide - 1; x >= 0; --x)
        first_x_[std::size_t(x)] = std::min(first_x_[std::size_t(x)], first_x_[std::size_t(x) + 1]);
    for (int y = high - 1; y >= 0; --y)
        first_y_[std::size_t(y)] = std::min(first_y_[std::size_t(y)], first_y_[std::size_t(y) + 1]);
}

// Which of `after`'s pixels show another colour than `before` (all, without a `before` of
// the same size), and the output rectangle of those that an output pixel shows.
void GifWriter::diff(const Shot& before, const Shot& after, Change& c) {
    set_scale(after.wide, after.high);
    const std::size_t w = std::size_t(after.wide);
    c.mask.resize(w * std::size_t(after.high));
    int top = after.high, bottom = -1, left = after.wide, right = -1;
    const bool all = !before.valid || before.wide != after.wide || before.high != after.high;
    const bool same_colours = !all && before.colour == after.colour;
    for (int y = 0; y < after.high; ++y) {
        const std::uint8_t* a = after.index.data() + std::size_t(y) * w;
        std::uint8_t* m = c.mask.data() + std::size_t(y) * w;
        // A source row that no output row shows changes nothing.
        if (first_y_[std::size_t(y)] == first_y_[std::size_t(y) + 1]) {
            std::memset(m, 0, w);
            continue;
        }
        int row_left = after.wide, row_right = -1;
        if (all) {
            std::memset(m, 1, w);
            row_left = 0;
            row_right = after.wide - 1;
        } else {
            const std::uint8_t* b = before.index.data() + std::size_t(y) * w;
            if (same_colours && std::memcmp(a, b, w) == 0) continue;
            for (std::size_t x = 0; x < w; ++x) {
                const bool changes = after.colour[a[x]] != before.colour[b[x]];
                m[x] = changes;
                if (changes && first_x_[x] != first_x_[x + 1]) {
                    row_left = std::min(row_left, int(x));
                    row_right = int(x);
                }
            }
        }
        if (row_right < 0) continue;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, row_left);
        right = std::max(right, row_right);
    }
    c.left = c.right = 0;
    if (bottom < 0) return;
    c.native_left = left;
    c.native_right = right + 1;
    c.native_top = top;
    c.native_bottom = bottom + 1;
    c.left = first_x_[std::size_t(left)];
    c.right = first_x_[std::size_t(right) + 1];
    c.top = first_y_[std::size_t(top)];
    c.bottom = first_y_[std::size_t(bottom) + 1];
    // Rows the rectangle holds that the scan skipped as unchanged are read as such.
    if (!all) {
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* a = after.index.data() + std::size_t(y) * w;
            const std::uint8_t* b = before.index.data() + std::size_t(y) * w;
            if (same_colours && std::memcmp(a, b, w) == 0) {
                std::memset(c.mask.data() + std::size_t(y) * w, 0, w);
            }
        }
    }
}

void GifWriter::add(const vpc::Frame& frame, vpc::Nanos time) {
    if (fd_ < 0 || !error_.empty()) return;
    if (!key_.changed(frame) && started_) return;  // the frame in making lasts longer
    const std::int64_t at = started_ ? hundredths_at(time) : 0;
    started_ = true;
    if (!global_set_) {
        global_set_ = true;
        if (frame.kind != vpc::Frame::Kind::blank) {
            for (int i = 0; i < 768; ++i) global_[std::size_t(i)] = vpc::dac_to_8bit(frame.dac[i]);
        }
        // Header, screen, global table, and the loop: the application extension's count 0.
        std::vector<std::uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
        put16(head, width_);
        put16(head, height_);
        head.insert(head.end(), {0xF7, 0, 0});  // a global table of 256 entries
        head.insert(head.end(), global_.begin(), global_.end());
        static const char loop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
        head.insert(head.end(), loop, loop + 19);
        put(head.data(), head.size());
    }
    if (pending_.valid && at - pending_.start >= shortest_delay) settle(at);
    // A refresh within the shortest delay of the frame in making takes its place.
    if (!pending_.valid) {
        pending_.valid = true;
        pending_.start = at;
    }
    shoot(frame, pending_.shot);
}

// The frame in making ends at `end`: it is held, with its change against the frame before
// it, and the one held before it is written.
void GifWriter::settle(std::int64_t end) {
    const std::int64_t delay = end - pending_.start;
    pending_.valid = false;
    diff(held_.valid ? held_.shot : shown_, pending_.shot, pending_.change);
    if (pending_.change.empty()) {
        // It shows what the frame before it shows: that one lasts longer instead.
        if (held_.valid) {
            held_.delay += delay;
        } else {
            put_frame({}, 0, delay);
        }
        return;
    }
    write_held();
    pending_.delay = delay;
    std::swap(held_, pending_);
    held_.valid = true;
}

void GifWriter::write_held() {
    if (!held_.valid) return;
    held_.valid = false;
    encode(held_.shot, held_.change, held_.delay);
    std::swap(shown_, held_.shot);
}

// The image block (descriptor, table, LZW data) of `change` into candidate_, drawn through
// the global table when it holds the colours, else through a local one; `transparent`
// leaves unchanged pixels transparent. Gives false when this form cannot be made (no table
// entry left for transparency). The transparent entry goes into `line_`'s last byte.
bool GifWriter::encode_image(const Change& change, const Shot& shot, bool transparent) {
    const std::vector<std::uint8_t>& mask = change.mask;
    // The DAC entries the rectangle draws with, and their colours.
    std::array<bool, 256> used{};
    const std::size_t w = std::size_t(shot.wide);
    for (int y = change.native_top; y < change.native_bottom; ++y) {
        const std::uint8_t* a = shot.index.data() + std::size_t(y) * w;
        const std::uint8_t* m = mask.data() + std::size_t(y) * w;
        for (int x = change.native_left; x < change.native_right; ++x) {
            if (!transparent || m[x]) used[a[x]] = true;
        }
    }
    std::array<std::uint32_t, 256> colours{};
    int n = 0;
    std::array<std::uint8_t, 256> code{};
    // Through the global table: each colour's first entry there.
    bool global = true;
    std::array<bool, 256> taken{};
    for (int i = 0; i < 256 && global; ++i) {
        if (!used[std::size_t(i)]) continue;
        const std::uint32_t c = shot.colour[std::size_t(i)];
        int g = 0;
        while (g < 256 && (std::uint32_t(global_[std::size_t(g) * 3]) << 16 |
                           std::uint32_t(global_[std::size_t(g) * 3 + 1]) << 8 |
                           global_[std::size_t(g) * 3 + 2]) != c) {
            ++g;
        }
        if (g == 256) {
            global = false;
            break;
        }
        code[std::size_t(i)] = std::uint8_t(g);
        taken[std::size_t(g)] = true;
    }
    int clear = -1;
    if (global) {
        for (int g = 0; g < 256 && transparent && clear < 0; ++g)
            if (!taken[std::size_t(g)]) clear = g;
        if (transparent && clear < 0) global = false;
    }
    int depth = 8;
    if (!global) {
        // A local table of the colours alone, each once.
        for (int i = 0; i < 256; ++i) {
            if (!used[std::size_t(i)]) continue;
            const std::uint32_t c = shot.colour[std::size_t(i)];
            int k = 0;
            while (k < n && colours[std::size_t(k)] != c) ++k;
            if (k == n) colours[std::size_t(n++)] = c;
            code[std::size_t(i)] = std::uint8_t(k);
        }
        if (transparent) {
            if (n == 256) return false;
            clear = n;
        }
        depth = depth_for(std::max(transparent ? n + 1 : n, 2));
    }
    // The rectangle's pixels: each source row's codes once, spread by the column table.
    const int rw = change.right - change.left, rh = change.bottom - change.top;
    pixels_.resize(std::size_t(rw) * std::size_t(rh));
    line_.resize(w);
    for (int y = 0; y < rh; ++y) {
        std::uint8_t* o = pixels_.data() + std::size_t(y) * std::size_t(rw);
        const int sy = row_[std::size_t(change.top + y)];
        if (y > 0 && sy == row_[std::size_t(change.top + y - 1)]) {
            std::memcpy(o, o - rw, std::size_t(rw));
            continue;
        }
        const std::uint8_t* a = shot.index.data() + std::size_t(sy) * w;
        const std::uint8_t* m = mask.data() + std::size_t(sy) * w;
        for (int x = change.native_left; x < change.native_right; ++x) {
            line_[std::size_t(x)] = transparent && !m[x] ? std::uint8_t(clear) : code[a[x]];
        }
        for (int x = 0; x < rw; ++x)
            o[x] = line_[std::size_t(column_[std::size_t(change.left + x)])];
    }
    ColorMapObject* map = nullptr;
    if (!global) {
        GifColorType table[256] = {};
        for (int k = 0; k < n; ++k) {
            const std::uint32_t c = colours[std::size_t(k)];
            table[k] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
        }
        map = GifMakeMapObject(1 << depth, table);
    }
    // giflib keeps a copy of the last local table and, given none, drops that copy unfreed.
    if (!map && coder_->Image.ColorMap) {
        GifFreeMapObject(coder_->Image.ColorMap);
        coder_->Image.ColorMap = nullptr;
    }
    image_.clear();
    const bool ok =
        EGifPutImageDesc(coder_, change.left, change.top, rw, rh, false, map) != GIF_ERROR &&
        EGifPutLine(coder_, pixels_.data(), rw * rh) != GIF_ERROR;
    if (map) GifFreeMapObject(map);
    if (!ok) {
        fail(GifErrorString(coder_->Error));
        return false;
    }
    std::swap(candidate_, image_);
    candidate_.push_back(std::uint8_t(transparent ? clear : -1));
    return true;
}

void GifWriter::encode(const Shot& shot, const Change& change, std::int64_t delay) {
    set_scale(shot.wide, shot.high);  // the last diff may have been of another mode
    // The transparent form, and the plain one when it may be smaller: a small rectangle, or
    // one whose pixels mostly change.
    const int rw = change.right - change.left, rh = change.bottom - change.top;
    int changing = 0;
    const std::size_t w = std::size_t(shot.wide);
    for (int y = change.native_top; y < change.native_bottom; ++y) {
        const std::uint8_t* m = change.mask.data() + std::size_t(y) * w;
        for (int x = change.native_left; x < change.native_right; ++x) changing += m[x];
    }
    const int native_area =
        (change.native_right - change.native_left) * (change.native_bottom - change.native_top);
    std::vector<std::uint8_t> best;
    int best_clear = -1;
    const bool all = changing == native_area;
    if (!all && encode_image(change, shot, true)) {
        best_clear = candidate_.back();
        candidate_.pop_back();
        best.swap(candidate_);
    }
    if (error_.empty() && (best.empty() || rw * rh <= small_frame || 2 * changing >= native_area)) {
        if (encode_image(change, shot, false) &&
            (best.empty() || candidate_.size() - 1 < best.size())) {
            candidate_.pop_back();
            best.swap(candidate_);
            best_clear = -1;
        }
    }
    if (!error_.empty()) return;
    put_frame(best, best_clear, delay);
}

void GifWriter::put_frame(const std::vector<std::uint8_t>& image, int transparent,
                          std::int64_t delay) {
    // The graphic control extension: disposal "none", the delay, the transparent entry.
    const auto control = [this](std::int64_t d, int clear) {
        std::vector<std::uint8_t> ext = {0x21, 0xF9, 4,
                                         std::uint8_t(1 << 2 | (clear >= 0 ? 1 : 0))};
        put16(ext, int(d));
        ext.push_back(std::uint8_t(clear >= 0 ? clear : 0));
        ext.push_back(0);
        put(ext.data(), ext.size());
    };
    // What does not fit in one delay goes on in empty frames: one transparent pixel each.
    std::int64_t first = std::min(delay, longest_delay);
    if (delay > longest_delay && delay - first < shortest_delay) first -= shortest_delay;
    control(first, image.empty() ? 0 : transparent);
    if (image.empty())
        put(empty_image, sizeof empty_image);
    else
        put(image.data(), image.size());
    ++frames_written_;
    for (std::int64_t left = delay - first; left > 0 && error_.empty();) {
        std::int64_t d = std::min(left, longest_delay);
        if (left > longest_delay && left - d < shortest_delay) d -= shortest_delay;
        left -= d;
        control(d, 0);
        put(empty_image, sizeof empty_image);
        ++frames_written_;
    }
}

void GifWriter::put(const void* bytes, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    out_.insert(out_.end(), b, b + n);
    if (out_.size() >= write_chunk) flush();
}

void GifWriter::flush() {
    if (error_.empty()) error_ = files::write_all(fd_, out_.data(), out_.size(), path_);
    out_.clear();
}

std::string GifWriter::finish(vpc::Nanos end) {
    if (fd_ < 0) return path_ + ": cannot write";
    if (!started_) {
        // Nothing was shown: the animation is one black picture for the run's length.
        vpc::Frame blank;
        add(blank, 0);
    }
    const std::int64_t last = std::max(hundredths_at(end), pending_.start);
    std::int64_t delay = last - pending_.start;
    if (pending_.valid && delay < shortest_delay && held_.valid) {
        // The last frame gets the shortest delay from the one before, or replaces it.
        const std::int64_t need = shortest_delay - delay;
        if (held_.delay - need >= shortest_delay) {
            held_.delay -= need;
            pending_.start -= need;
        } else {
            // The frame before the held one is on screen until the last one.
            pending_.start = held_.start;
            held_.valid = false;
        }
    }
    if (pending_.valid) settle(std::max(last, pending_.start + shortest_delay));
    write_held();
    flush();
    if (error_.empty()) {
        static const std::uint8_t trailer = 0x3B;
        put(&trailer, 1);
        flush();
    }
    fd_ = -1;
    if (error_.empty()) error_ = file_.close();
    if (!error_.empty()) file_.discard();
    if (coder_) {
        int code = 0;
        EGifCloseFile(coder_, &code);
        coder_ = nullptr;
    }
    return error_;
}

}  // namespace frontends::headless
