/*
 * Streams samples through a stdio buffer into the output that out_ manages, and patches the header
 * at the end. open() puts down a header, write() appends and counts samples, and finish() uses
 * that count for the real sizes. The first failure sticks in failed_, so callers may go on writing
 * and learn of it from finish().
 */
#include "frontends/headless/wav_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace frontends::headless {
namespace {

constexpr std::size_t header_size = 44;

// Low byte first, as RIFF wants, whatever the host's byte order: 0x1234 becomes 34 12.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// RIFF header of a PCM file, mono, 16 bits, with `data_bytes` of samples.
void make_header(std::uint8_t* h, std::uint32_t sample_rate, std::uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header, hence 44 - 8 = 36: one second at 48
    // kHz has 96000 data bytes and 96036 here.
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);  // fmt chunk size
    put16(h + 20, 1);   // PCM
    put16(h + 22, 1);   // one channel
    put32(h + 24, sample_rate);
    put32(h + 28, sample_rate * 2);  // bytes a second
    put16(h + 32, 2);                // bytes a frame
    put16(h + 34, 16);               // bits a sample
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() {
    discard();
}

void WavWriter::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    out_.discard();
}

std::string WavWriter::open(const std::string& path, std::uint32_t sample_rate) {
    discard();
    path_ = path;
    sample_rate_ = sample_rate;
    samples_ = 0;
    failed_ = false;
    errno_ = 0;
    const std::string err = out_.open(path);
    if (!err.empty()) return err;
    // fclose() closes the descriptor it was given, so the FILE gets a duplicate and out_ keeps its
    // own.
    const int fd = ::dup(out_.fd());
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
        if (fd >= 0) ::close(fd);
        discard();
        return path + ": cannot write: " + std::strerror(errno);
    }
    std::uint8_t h[header_size];
    make_header(h, sample_rate, out_.is_stream() ? std::uint32_t(max_data_bytes) : 0);
    if (std::fwrite(h, 1, header_size, file_) != header_size) {
        discard();
        return path + ": cannot write";
    }
    return {};
}

void WavWriter::write(const std::int16_t* samples, std::size_t n) {
    if (!file_ || failed_) return;
    std::uint8_t buf[4096];
    while (n > 0) {
        const std::size_t k = n < sizeof buf / 2 ? n : sizeof buf / 2;
        for (std::size_t i = 0; i < k; ++i) put16(buf + 2 * i, std::uint16_t(samples[i]));
        if (std::fwrite(buf, 2, k, file_) != k && !failed_) {
            failed_ = true;
            errno_ = errno;
        }
        samples += k;
        n -= k;
        samples_ += k;
    }
    // Past this the 32-bit sizes would wrap; at 48 kHz that is after about 12.4 hours.
    if (samples_ * 2 > max_data_bytes) failed_ = true;
}

std::string WavWriter::finish() {
    if (!file_) return path_ + ": cannot write";
    std::uint8_t h[header_size];
    make_header(h, sample_rate_, std::uint32_t(samples_ * 2));
    bool ok =
        !failed_ && (out_.is_stream() || (std::fseek(file_, 0, SEEK_SET) == 0 &&
                                          std::fwrite(h, 1, header_size, file_) == header_size));
    // fclose() comes first in the test so that it runs even after a failure; it also flushes, so
    // its result counts.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    // Read before out_.close(), which could change errno; the reason saved by write() takes
    // precedence.
    const int error = errno_ != 0 ? errno_ : errno;
    std::string closed = out_.close();
    if (ok && closed.empty()) return {};
    out_.discard();
    if (samples_ * 2 > max_data_bytes) return path_ + ": cannot write: too long for a WAV file";
    return closed.empty() ? path_ + ": cannot write: " + std::strerror(error) : closed;
}

}  // namespace frontends::headless
