// A WAV file of 16-bit mono PCM, written as the samples come: to a temporary file first (see
// files/output.hpp), its sizes filled in by finish() and the file renamed into place by
// commit(). A writer dropped before commit() removes what it wrote, so a failed run leaves no
// half-written file. To a stream (a pipe, "-") the header is written first with the largest
// sizes, as a stream reader expects of a WAV whose length is not known yet.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/output.hpp"

namespace frontends::headless {

class WavWriter {
  public:
    // The largest data chunk a WAV file can describe: its sizes are 32-bit.
    static constexpr std::uint64_t max_data_bytes = 0xFFFFFFFFull - 36;

    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the temporary file; gives an error naming `path`, empty on success.
    std::string open(const std::string& path, std::uint32_t sample_rate);
    void write(const std::int16_t* samples, std::size_t n);
    // Completes the header and closes the file; gives the first error, if any.
    std::string finish();
    // Renames the finished file into place.
    std::string commit() { return out_.commit(); }
    bool failed() const { return failed_; }
    std::uint64_t samples_written() const { return samples_; }
    bool is_open() const { return file_ != nullptr; }

  private:
    void discard();

    std::string path_;
    files::Output out_;
    std::FILE* file_ = nullptr;
    std::uint32_t sample_rate_ = 0;
    std::uint64_t samples_ = 0;
    bool failed_ = false;
    int errno_ = 0;  // why the first write failed
};

}  // namespace frontends::headless
