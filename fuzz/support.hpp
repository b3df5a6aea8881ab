// Shared pieces of the fuzz targets: a per-process scratch folder (in memory when /dev/shm is
// there) for importers that read only from a path, and the wall-clock guard that turns a run
// that takes too long into a finding.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz_support {

// A folder of this process's own, so that targets run in parallel never share a file; it is
// removed when the process exits normally (a crash leaves it, next to the saved input).
inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        // In memory where the system has it: a file is written for every input.
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const auto base =
            std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        auto p = base / ("marquee-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    // Registered once the path exists, so the removal runs before the path is destroyed.
    static const bool removed_at_exit = std::atexit([] {
                                            std::error_code ignored;
                                            std::filesystem::remove_all(dir, ignored);
                                        }) == 0;
    (void)removed_at_exit;
    return dir;
}

inline std::string write_scratch(const std::string& name, const std::uint8_t* bytes,
                                 std::size_t n) {
    const auto path = scratch_dir() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(n));
    return path.string();
}

// The bytes with the CRC of every PNG chunk made right, so that mutations of a chunk's body
// reach the decoder instead of stopping at the checksum. Bytes after the last whole chunk are
// kept as they are.
inline std::vector<std::uint8_t> with_png_crcs(const std::uint8_t* bytes, std::size_t n) {
    std::vector<std::uint8_t> out(bytes, bytes + n);
    std::size_t at = 8;  // past the signature
    while (at + 12 <= out.size()) {
        const std::size_t length = std::size_t(out[at]) << 24 | std::size_t(out[at + 1]) << 16 |
                                   std::size_t(out[at + 2]) << 8 | out[at + 3];
        if (length > out.size() - at - 12) break;
        const uLong crc = crc32(0, out.data() + at + 4, uInt(length + 4));
        std::uint8_t* c = out.data() + at + 8 + length;
        c[0] = std::uint8_t(crc >> 24), c[1] = std::uint8_t(crc >> 16),
        c[2] = std::uint8_t(crc >> 8), c[3] = std::uint8_t(crc);
        at += 12 + length;
    }
    return out;
}

// Aborts (a libFuzzer crash with the input saved) when one input runs longer than `limit`:
// virtual waits cost no wall time, so a slow run means a loop that does not advance the clock.
class WallClockGuard {
  public:
    explicit WallClockGuard(std::chrono::milliseconds limit)
        : start_(std::chrono::steady_clock::now()), limit_(limit) {}
    void check(const char* what) const {
        if (std::chrono::steady_clock::now() - start_ > limit_) {
            std::fprintf(stderr, "hang: %s ran longer than %lld ms of host time\n", what,
                         static_cast<long long>(limit_.count()));
            std::abort();
        }
    }

  private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds limit_;
};

}  // namespace fuzz_support
