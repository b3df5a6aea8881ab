/*
 * Turns PNG bytes held in memory into an Image, and writes palette or RGB pixels out as 8-bit PNG
 * files, both through libpng. Reading goes from decode_png, which tests the signature, through
 * decode, which has libpng fill a PngSamples, to image_from_samples. The two writers check sizes
 * first, point row pointers into the caller's pixels and share write_rows, which encodes into a
 * temporary and commits it last. One PngSession for each call owns the libpng structures, and
 * on_error leaves its message there before it jumps back into decode or encode.
 */
#include "authoring/png.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "files/input.hpp"
#include "files/output.hpp"

namespace authoring {
namespace {

// libpng reports errors through a callback that must not return; it records the message here
// and jumps back to the setjmp in the function that drives libpng. That function keeps all
// its state in this object (not in locals), so nothing is lost or left unfreed by the jump.
struct PngSession {
    std::string path;
    std::FILE* file = nullptr;
    std::span<const std::uint8_t> memory;  // what a read takes its bytes from
    // Offset in `memory` of the next byte to read; it starts at 8, past the signature that
    // decode_png has tested.
    std::size_t at = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Chooses the destroy function that matches how `png` was created, so it has to be set before
    // the structure is made.
    bool writing = false;
    // Marks `message` as a full sentence of its own, so that decode_png does not put "corrupt PNG:
    // " before it.
    bool too_large = false;
    std::string message;

    // Runs on each return of decode_png and write_rows, also when `png` exists but creating `info`
    // failed, hence the null passed for it.
    ~PngSession() {
        if (png) {
            if (writing)
                png_destroy_write_struct(&png, info ? &info : nullptr);
            else
                png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
        if (file) std::fclose(file);
    }
};

// The text is copied before the jump, because it may lie in a stack frame of libpng that the jump
// discards. The value 1 makes setjmp return nonzero, so decode or encode returns false.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngSession*>(png_get_error_ptr(png));
    s->message = message;
    png_longjmp(png, 1);
}

// Warnings are dropped; without a handler libpng would print them to stderr.
void on_warning(png_structp, png_const_charp) {}

Error fail(const std::string& path, const std::string& message) {
    return Error{path, 0, 0, message};
}

// libpng wants exactly `n` bytes or an error, so a short read must not return.
void read_memory(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    // Compares with what is left rather than adding to `at`, so a huge `n` cannot overflow. With
    // 100 bytes and `at` 90, a request for 13 fails, as 10 are left.
    if (s->memory.size() - s->at < n) png_error(png, "Read Error");
    std::memcpy(out, s->memory.data() + s->at, n);
    s->at += n;
}

// Decodes the bytes in `s` into their samples; false (with s.message set) on a libpng error.
// The transforms are chosen before the jump point so the setjmp frame holds no live locals.
bool decode(PngSession& s, PngSamples& out, std::vector<png_bytep>& rows) {
    // Returns 0 when set and nonzero after on_error. What has been allocated by then belongs to
    // the caller through `out` and `rows`, so it is still freed.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &s, read_memory);
    // Must agree with the 8 that decode_png puts in `at`; otherwise libpng would look for the
    // signature in the first chunk.
    png_set_sig_bytes(s.png, 8);
    // A side beyond the limit fails within png_read_info, so the conversions to int below cannot
    // overflow.
    png_set_user_limits(s.png, max_png_side, max_png_side);
    png_read_info(s.png, s.info);

    out.width = int(png_get_image_width(s.png, s.info));
    out.height = int(png_get_image_height(s.png, s.info));
    // Both sides may be within their limit and the product still too large: 16384x16384 is 2^28
    // pixels, eight times the limit. This is tested from the header, before the samples are
    // allocated.
    if (std::uint64_t(out.width) * std::uint64_t(out.height) > max_png_pixels) {
        s.too_large = true;
        s.message = std::to_string(out.width) + "x" + std::to_string(out.height) +
                    " is too large: an image may have at most " + std::to_string(max_png_pixels) +
                    " pixels";
        return false;
    }
    out.colour_type = png_get_color_type(s.png, s.info);
    out.depth = png_get_bit_depth(s.png, s.info);
    if (out.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        // `palette` points to memory that libpng owns, so the entries are copied.
        if (png_get_PLTE(s.png, s.info, &palette, &count) == PNG_INFO_PLTE) {
            for (int i = 0; i < count; ++i)
                out.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    } else {
        png_color_16p trans = nullptr;
        // Kept at the image's own depth, since image_from_samples compares it with raw samples
        // before it scales them.
        if (png_get_tRNS(s.png, s.info, nullptr, nullptr, &trans) == PNG_INFO_tRNS && trans) {
            if (out.colour_type == PNG_COLOR_TYPE_GRAY)
                out.transparent = {trans->gray};
            else if (out.colour_type == PNG_COLOR_TYPE_RGB)
                out.transparent = {trans->red, trans->green, trans->blue};
        }
    }
    png_set_packing(s.png);  // 1, 2 and 4-bit samples to one byte each
    // Has to precede png_read_update_info, so that png_read_image merges the passes of an
    // interlaced image into whole rows.
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    // Asked after the update, so it counts unpacked samples: a 1-bit row of 10 pixels takes 10
    // bytes here, not 2.
    const std::size_t row_bytes = png_get_rowbytes(s.png, s.info);
    // Sized once before the row pointers are taken; a later resize could leave them dangling.
    out.samples.resize(row_bytes * std::size_t(out.height));
    rows.resize(std::size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        rows[std::size_t(y)] = out.samples.data() + row_bytes * std::size_t(y);
    png_read_image(s.png, rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels is refused too.
    png_read_end(s.png, nullptr);
    return true;
}

// An empty palette writes an RGB image.
bool encode(PngSession& s, int width, int height, const std::vector<png_color>& palette,
            std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, s.file);
    // The depth is fixed at 8 bits, so a row is `width` bytes with a palette and three times that
    // without, as the writers lay out their row pointers.
    png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8,
                 palette.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(s.png, s.info, palette.data(), int(palette.size()));
    png_write_info(s.png, s.info);
    png_write_image(s.png, rows.data());
    png_write_end(s.png, nullptr);
    return true;
}

// Returning before the commit drops the temporary, so a failed write leaves an existing file at
// `path` as it was.
Result<Ok> write_rows(const std::string& path, int width, int height,
                      const std::vector<png_color>& plte, std::vector<png_bytep>& rows) {
    PngSession s;
    s.path = path;
    s.writing = true;
    // A temporary file renamed into place once complete (files/output.hpp).
    files::Output out;
    // Error carries the path by itself, so a message that begins with it is shortened: "a.png: no
    // space" becomes "no space".
    if (std::string err = out.open(path); !err.empty()) {
        const std::string prefix = path + ": ";
        return fail(path, err.rfind(prefix, 0) == 0 ? err.substr(prefix.size()) : err);
    }
    // fclose closes the descriptor it was given; the copy lets `out` keep its own for the commit.
    const int fd = ::dup(out.fd());
    s.file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!s.file) {
        if (fd >= 0) ::close(fd);
        return fail(path, std::string("cannot create: ") + std::strerror(errno));
    }
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (!s.png) return fail(path, "out of memory");
    s.info = png_create_info_struct(s.png);
    if (!s.info) return fail(path, "out of memory");
    const bool encoded = encode(s, width, height, plte, rows);
    // Closing flushes what stdio still buffers, so a full disk may show only here. It must come
    // before the commit, or an incomplete file could be renamed into place.
    const int closed = std::fclose(s.file);
    // Keeps the destructor from closing the file a second time.
    s.file = nullptr;
    if (!encoded || closed != 0) {
        // The temporary goes with `out`: no half-written image is left behind.
        if (!encoded) return fail(path, "cannot write PNG: " + s.message);
        return fail(path, std::string("cannot write: ") + std::strerror(errno));
    }
    if (std::string err = out.commit(); !err.empty()) {
        const std::string prefix = path + ": ";
        return fail(path, err.rfind(prefix, 0) == 0 ? err.substr(prefix.size()) : err);
    }
    return Ok{};
}

}  // namespace

// The length is tested first, since png_sig_cmp reads 8 bytes.
Result<Image> decode_png(std::span<const std::uint8_t> bytes, const std::string& path) {
    PngSession s;
    s.path = path;
    s.memory = bytes;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return fail(path, "not a PNG file");
    s.at = 8;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    if (!s.png) return fail(path, "out of memory");
    s.info = png_create_info_struct(s.png);
    if (!s.info) return fail(path, "out of memory");

    // Declared outside decode, so that the jump out of libpng does not pass over their
    // destructors.
    PngSamples samples;
    std::vector<png_bytep> rows;
    if (!decode(s, samples, rows))
        return fail(path, s.too_large ? s.message : "corrupt PNG: " + s.message);
    return image_from_samples(samples);
}

// All checks come before write_rows, so bad input creates no file.
Result<Ok> write_png_indexed(const std::string& path, int width, int height,
                             const std::vector<std::uint8_t>& pixels,
                             const std::vector<std::array<std::uint8_t, 3>>& palette) {
    if (width <= 0 || height <= 0 || width > max_png_side || height > max_png_side)
        return fail(path, "image size " + std::to_string(width) + "x" + std::to_string(height) +
                              " is out of range");
    if (pixels.size() != std::size_t(width) * std::size_t(height))
        return fail(path, "pixel count " + std::to_string(pixels.size()) + " does not match " +
                              std::to_string(width) + "x" + std::to_string(height));
    if (palette.empty() || palette.size() > 256)
        return fail(
            path, "palette has " + std::to_string(palette.size()) + " entries; 1..256 are allowed");
    // A position is reported as column,row: at width 320, index 650 is pixel 10,2.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] >= palette.size())
            return fail(path, "pixel " + std::to_string(i % std::size_t(width)) + "," +
                                  std::to_string(i / std::size_t(width)) + " uses colour " +
                                  std::to_string(pixels[i]) + " past the palette's " +
                                  std::to_string(palette.size()) + " entries");
    }

    std::vector<png_color> plte;
    for (const auto& c : palette) plte.push_back(png_color{c[0], c[1], c[2]});
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // The rows point into `pixels` without a copy. libpng takes non-const pointers, though writing
    // only reads through them.
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] =
            const_cast<png_bytep>(pixels.data() + std::size_t(y) * std::size_t(width));

    return write_rows(path, width, height, plte, rows);
}

Result<Ok> write_png_rgb(const std::string& path, int width, int height,
                         const std::vector<std::uint8_t>& rgb) {
    if (width <= 0 || height <= 0 || width > max_png_side || height > max_png_side)
        return fail(path, "image size " + std::to_string(width) + "x" + std::to_string(height) +
                              " is out of range");
    if (rgb.size() != std::size_t(width) * std::size_t(height) * 3)
        return fail(path, "pixel data does not match " + std::to_string(width) + "x" +
                              std::to_string(height));
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] =
            const_cast<png_bytep>(rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    // The empty palette is what makes encode choose RGB.
    return write_rows(path, width, height, {}, rows);
}

}  // namespace authoring
