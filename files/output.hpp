// Writing an output so that it harms nothing else.
//
// A link as the target is followed (see resolve() for when it is not), so that a link stays a
// link. A file target (absent, or a regular file) is written to a new temporary file beside it:
// made with exclusive creation that follows no link (O_CREAT | O_EXCL | O_NOFOLLOW), under an
// unpredictable name, with the mode the umask gives; commit() renames it over the target. Until
// then the target is untouched, and a failure or a signal removes the temporary (cleanup.hpp).
//
// A stream target (a character device such as /dev/null, a FIFO or pipe, a socket, and "-" for
// standard output) is written in place, where the format allows it; a format that needs a
// seekable file refuses it. A folder, a block device or anything else is refused.
//
// Errors are one line that names the path.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace files {

enum class TargetKind { absent, regular, stream, folder, other };

// What `path` names now, following links ("-" is a stream).
TargetKind target_kind(const std::string& path);

struct OutputRules {
    // Why a stream cannot take this format ("an MP4 needs a seekable file"); empty when the
    // format is written to a stream in place.
    std::string stream_refusal;
    mode_t mode = 0666;  // before the umask
};

class Output {
  public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the temporary file, or the stream; gives an error, empty on success.
    std::string open(const std::string& path, const OutputRules& rules = {});
    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    bool is_stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // The temporary file's name, for a program that writes it itself; empty for a stream.
    const std::string& temp_path() const { return temp_; }
    // Closes the file. A write error that shows only at closing is given here.
    std::string close();
    // Closes the file if open and renames the temporary over the target (a stream: closes it).
    std::string commit();
    // Closes the file and removes the temporary; the target stays as it was.
    void discard();

  private:
    std::string path_, target_, temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool stream_ = false;
    bool closed_ = false;
};

// A folder of output files (`render --frames`), made as a temporary folder beside the target.
// commit() puts the files in place: a new folder is renamed into place; an existing one, empty
// or (when forced) holding files, loses its old files of the same naming (`pattern_match`) and
// takes the new ones.
class OutputFolder {
  public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // `is_own_file` tells the files that a forced run replaces. An existing folder that holds
    // any file is refused unless `force` is set.
    std::string open(const std::string& path, bool force, bool (*is_own_file)(const char* name));
    // Where the files go until commit().
    const std::string& folder() const { return temp_; }
    std::string commit();
    void discard();

  private:
    std::string path_, temp_;
    int slot_ = -1;
    bool (*own_)(const char*) = nullptr;
};

// A private folder beside `target` for a writer's intermediate files, listed for cleanup and
// removed with its files by discard() or at the end of its life.
class ScratchFolder {
  public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string open(const std::string& target);
    const std::string& path() const { return path_; }
    void discard();

  private:
    std::string path_;
    int slot_ = -1;
};

// Writes all `size` bytes to `fd`, again after an interruption; gives the error, naming `path`,
// empty on success. A write that takes nothing counts as a full disk.
std::string write_all(int fd, const void* data, std::size_t size, const std::string& path);

// True for "-" and for a path that names this process's standard output (/dev/stdout, or the
// file it is redirected to).
bool is_standard_output(const std::string& path);

// Refuses any output that is one of the inputs (the same file through any name or link) or
// another of the outputs; gives the error, empty when all are distinct. Inputs that do not
// exist are skipped. "-" and empty names are skipped.
std::string check_distinct(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs);

}  // namespace files
