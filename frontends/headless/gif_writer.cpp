#include "frontends/headless/gif_writer.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/virtual/screen.hpp"

namespace frontends::headless {
namespace {

constexpr vpc::Nanos hundredth = 10'000'000;
// The delay field of a graphic control extension is 16 bits of hundredths.
constexpr std::int64_t longest_delay = 0xFFFF;

std::int64_t hundredths_at(vpc::Nanos t) {
    return (t + hundredth / 2) / hundredth;
}

std::uint32_t colour_at(const std::uint8_t* palette, std::uint8_t index) {
    const std::uint8_t* c = palette + index * 3;
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}

ColorMapObject* make_map(const std::uint8_t* palette) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = palette[i * 3];
        colours[i].Green = palette[i * 3 + 1];
        colours[i].Blue = palette[i * 3 + 2];
    }
    return GifMakeMapObject(256, colours);
}

}  // namespace

void gif_image_of(const vpc::Frame& frame, int width, int height, GifImage& out) {
    out.indices.assign(std::size_t(width) * std::size_t(height), 0);
    out.palette.fill(0);
    if (frame.kind == vpc::Frame::Kind::blank) return;
    for (int i = 0; i < 768; ++i) out.palette[std::size_t(i)] = vpc::dac_to_8bit(frame.dac[i]);
    if (frame.kind == vpc::Frame::Kind::graphics) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row =
                frame.pixels +
                std::size_t(y * vpc::graphics_pixels_high / height) * vpc::graphics_pixels_wide;
            std::uint8_t* o = out.indices.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x) o[x] = row[x * vpc::graphics_pixels_wide / width];
        }
        return;
    }
    // A text pixel's colour is the DAC entry that one of the 16 attribute map entries names;
    // the screen's own rendering decides which, and its colour names the entry back.
    static thread_local std::vector<std::uint8_t> rgb;
    rgb.resize(std::size_t(vpc::text_pixels_wide) * vpc::text_pixels_high * 3);
    vpc::render_text_rgb(frame, rgb.data());
    std::array<std::uint32_t, 16> colours{};
    for (int j = 0; j < 16; ++j)
        colours[std::size_t(j)] = colour_at(out.palette.data(), frame.attribute_map[j]);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + std::size_t(y * vpc::text_pixels_high / height) *
                                                   vpc::text_pixels_wide * 3;
        std::uint8_t* o = out.indices.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t(x * vpc::text_pixels_wide / width) * 3;
            const std::uint32_t c = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            int j = 0;
            while (j < 15 && colours[std::size_t(j)] != c) ++j;
            o[x] = frame.attribute_map[j];
        }
    }
}

GifWriter::~GifWriter() {
    discard();
}

void GifWriter::discard() {
    if (file_) {
        int code = 0;
        EGifCloseFile(file_, &code);
        file_ = nullptr;
    }
    out_.discard();
}

void GifWriter::fail(int code) {
    // A failed write says why (a full disk), not only that it failed.
    const int e = errno;
    if (error_.empty()) {
        error_ =
            path_ + ": cannot write the GIF: " +
            (code == E_GIF_ERR_WRITE_FAILED && e != 0 ? std::strerror(e) : GifErrorString(code));
    }
}

std::string GifWriter::open(const std::string& path, bool aspect_corrected) {
    discard();
    path_ = path;
    width_ = gif_width;
    height_ = aspect_corrected ? gif_aspect_height : gif_height;
    started_ = pending_ = false;
    frames_written_ = 0;
    error_.clear();
    // Made with the usual permissions (giflib's own opening makes the file private). giflib
    // closes the descriptor it is given, so it gets a copy.
    const std::string err = out_.open(path);
    if (!err.empty()) return err;
    const int fd = ::dup(out_.fd());
    if (fd < 0) {
        out_.discard();
        return path + ": cannot write: " + std::strerror(errno);
    }
    int code = 0;
    file_ = EGifOpenFileHandle(fd, &code);
    if (!file_) {
        ::close(fd);
        out_.discard();
        return path + ": cannot write the GIF: " + GifErrorString(code);
    }
    EGifSetGifVersion(file_, true);
    canvas_.assign(std::size_t(width_) * std::size_t(height_), 0);
    return {};
}

void GifWriter::add(const vpc::Frame& frame, vpc::Nanos time) {
    if (!file_ || !error_.empty()) return;
    gif_image_of(frame, width_, height_, image_);
    const bool first = !started_;
    if (first) {
        started_ = true;
        global_ = image_.palette;
        ColorMapObject* map = make_map(global_.data());
        if (EGifPutScreenDesc(file_, width_, height_, 8, 0, map) == GIF_ERROR) fail(file_->Error);
        GifFreeMapObject(map);
        // Loops forever: the application extension's loop count 0.
        static const std::uint8_t loop[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(file_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(file_, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(file_, 3, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(file_) == GIF_ERROR) {
            fail(file_->Error);
        }
        time = 0;
    }
    // The rectangle of pixels whose colour changes.
    int left = width_, right = -1, top = height_, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(width_);
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t c =
                colour_at(image_.palette.data(), image_.indices[row + std::size_t(x)]);
            if (c == canvas_[row + std::size_t(x)] && !first) continue;
            canvas_[row + std::size_t(x)] = c;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            bottom = y;
        }
    }
    if (right < 0) return;  // the same picture: the pending frame lasts longer
    if (pending_) put_pending(time);
    pending_ = true;
    pending_start_ = time;
    pending_corner_ = canvas_[0];
    pending_rect_ = {left, top, right - left + 1, bottom - top + 1};
    pending_palette_ = image_.palette;
    pending_indices_.resize(std::size_t(pending_rect_.width) * std::size_t(pending_rect_.height));
    for (int y = 0; y < pending_rect_.height; ++y) {
        std::memcpy(
            pending_indices_.data() + std::size_t(y) * std::size_t(pending_rect_.width),
            image_.indices.data() + std::size_t(top + y) * std::size_t(width_) + std::size_t(left),
            std::size_t(pending_rect_.width));
    }
}

void GifWriter::put_frame(const Rect& r, const std::uint8_t* indices, int stride,
                          const std::uint8_t* palette, int delay) {
    if (!error_.empty()) return;
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    ColorMapObject* map =
        std::memcmp(palette, global_.data(), 768) == 0 ? nullptr : make_map(palette);
    // giflib keeps a copy of the last local table and, given none, drops that copy unfreed.
    if (!map && file_->Image.ColorMap) {
        GifFreeMapObject(file_->Image.ColorMap);
        file_->Image.ColorMap = nullptr;
    }
    bool ok = EGifPutExtension(file_, GRAPHICS_EXT_FUNC_CODE, int(n), ext) != GIF_ERROR &&
              EGifPutImageDesc(file_, r.left, r.top, r.width, r.height, false, map) != GIF_ERROR;
    if (map) GifFreeMapObject(map);
    for (int y = 0; ok && y < r.height; ++y) {
        ok = EGifPutLine(file_,
                         const_cast<GifPixelType*>(indices + std::size_t(y) * std::size_t(stride)),
                         r.width) != GIF_ERROR;
    }
    if (!ok) fail(file_->Error);
    ++frames_written_;
}

void GifWriter::put_pending(vpc::Nanos end) {
    std::int64_t delay = hundredths_at(end) - hundredths_at(pending_start_);
    if (delay < 0) delay = 0;
    put_frame(pending_rect_, pending_indices_.data(), pending_rect_.width, pending_palette_.data(),
              int(delay < longest_delay ? delay : longest_delay));
    // What is shown goes on: one pixel of it again, through a table that holds its colour.
    std::array<std::uint8_t, 768> table{};
    const std::uint32_t c = pending_corner_;
    table[0] = std::uint8_t(c >> 16);
    table[1] = std::uint8_t(c >> 8);
    table[2] = std::uint8_t(c);
    const std::uint8_t index = 0;
    for (delay -= longest_delay; delay > 0; delay -= longest_delay) {
        put_frame({0, 0, 1, 1}, &index, 1, table.data(),
                  int(delay < longest_delay ? delay : longest_delay));
    }
    pending_ = false;
}

std::string GifWriter::finish(vpc::Nanos end) {
    if (!file_) return path_ + ": cannot write";
    if (!started_) {
        // Nothing was shown: the animation is one black picture for the run's length.
        vpc::Frame blank;
        add(blank, 0);
    }
    if (pending_) put_pending(end);
    int code = 0;
    const bool closed = EGifCloseFile(file_, &code) != GIF_ERROR;
    file_ = nullptr;
    if (!closed) fail(code);
    if (error_.empty()) error_ = out_.close();
    if (!error_.empty()) out_.discard();
    return error_;
}

}  // namespace frontends::headless
