/*
 * Carries a data set between memory and a path, and hands back each failure as an Error that names
 * that path. Reading only collects bytes and leaves the verdict on them to
 * targets::image_from_bytes. Writing forms all the bytes first, sends them to the Output's
 * descriptor and ends with a commit.
 */
#include "intro/image_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/input.hpp"
#include "files/output.hpp"
#include "targets/image_bytes.hpp"

namespace intro {
namespace {

base::Error file_error(const std::string& path, const std::string& message) {
    return base::Error{path, 0, 0, message};
}

// An output's one-line error as an Error naming `path`.
base::Error output_error(const std::string& path, const std::string& text) {
    // With path "a.mqi", the text "a.mqi: disk full" becomes "disk full", since the Error holds
    // the path already; text without that start is kept whole.
    const std::string prefix = path + ": ";
    return file_error(path, text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text);
}

}  // namespace

base::Result<std::unique_ptr<IntroData>> read_image(const std::string& path) {
    // One byte past the size is enough to tell a file that is too long.
    auto read = files::read_input_prefix(path, targets::image_file_size + 1, files::Pipes::accept);
    if (!read) return read.error();
    return targets::image_from_bytes(path, read.value().data(), read.value().size());
}

base::Result<base::Ok> write_image(const std::string& path, const IntroData& data) {
    files::Output out;
    const std::string err = out.open(path, {"an image needs a file; give a file name"});
    if (!err.empty()) return output_error(path, err);
    const std::vector<std::uint8_t> bytes = targets::image_file_bytes(data);
    for (std::size_t done = 0; done < bytes.size();) {
        // A write may take only part of the bytes, so the next one starts at `done`; a call
        // interrupted by a signal is simply repeated.
        const ssize_t n = ::write(out.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return file_error(path, std::string("cannot write: ") + std::strerror(errno));
        done += std::size_t(n);
    }
    // Reached only once every byte is written; the error returns above leave without committing.
    const std::string committed = out.commit();
    if (!committed.empty()) return output_error(path, committed);
    return base::Ok{};
}

}  // namespace intro
