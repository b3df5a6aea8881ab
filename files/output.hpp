// Writing an output so that it harms nothing else.
//
// A link as the target is followed (see resolve() for when it is not), so that a link stays a
// link. A file target (absent, or a regular file) is written to a new temporary file beside it:
// made with exclusive creation that follows no link (O_CREAT | O_EXCL | O_NOFOLLOW), under an
// unpredictable name, with the mode the umask gives; commit() syncs it to the disk, renames it
// over the target and syncs the folder. The folder is opened once and the temporary made,
// renamed and removed relative to it, so all of that follows the folder when it is moved. Until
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
#include <utility>
#include <vector>

namespace files {

// A file's identity: what two names of one file share.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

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
    // A name of the temporary file for this process to open (through the open folder, so it
    // holds when the folder moves); empty for a stream.
    std::string temp_path() const;
    // The open folder of the target and the temporary's name in it, for a program that writes
    // the file itself (started in that folder); -1 and empty for a stream.
    int folder_fd() const { return dir_; }
    const std::string& temp_name() const { return temp_; }
    // Closes the file. A write error that shows only at closing is given here.
    std::string close();
    // Closes the file if open and renames the temporary over the target (a stream: closes it).
    std::string commit();
    // Closes the file and removes the temporary; the target stays as it was.
    void discard();

  private:
    std::string path_;
    std::string name_, temp_;  // the target's name and the temporary's, in the folder dir_
    std::string folder_;       // that folder's path, where /proc cannot name dir_
    int dir_ = -1;
    int fd_ = -1;
    int slot_ = -1;
    bool stream_ = false;
    bool closed_ = false;
};

// A folder of output files (`render --frames`), made as a temporary folder beside the target,
// in the target's folder kept open (so that the temporary is renamed or removed there when the
// folder is moved meanwhile). A target that is a link is followed, under the rule of file
// outputs. commit() syncs every file and puts them in place: a new folder is renamed into place
// (refused when another program made one there meanwhile); an existing one, empty or (when
// forced) holding files, loses its old files of the same naming (`is_own_file`) and takes the
// new ones. No file that an existing folder holds is replaced or removed when it is one of the
// run's inputs. A failure removes only the temporary folder.
class OutputFolder {
  public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // `is_own_file` tells the files that a forced run replaces. An existing folder that holds
    // any file is refused unless `force` is set, and one whose files of that naming include one
    // of `inputs` (the same file through any name) always.
    std::string open(const std::string& path, bool force, bool (*is_own_file)(const char* name),
                     const std::vector<std::string>& inputs = {});
    // Where the files go until commit(): a name for this process, and the open folder.
    std::string folder() const;
    int folder_fd() const { return temp_fd_; }
    std::string commit();
    void discard();

  private:
    // The first file of the existing folder that a forced commit would replace or remove and
    // that is an input, as an error; empty when none is.
    std::string replaced_input() const;

    std::string path_, name_, temp_;
    std::string folder_;  // the path of parent_, where /proc cannot name it
    int parent_ = -1, temp_fd_ = -1, target_ = -1;  // target_: the folder there at open()
    int slot_ = -1;
    bool force_ = false;
    bool (*own_)(const char*) = nullptr;
    std::vector<std::pair<FileId, std::string>> inputs_;
};

// A private folder in the open folder `dir` (beside the output `beside` there) for a writer's
// intermediate files, listed for cleanup and removed with its files by discard() or at the end
// of its life; errors name `target`.
class ScratchFolder {
  public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string open(int dir, const std::string& beside, const std::string& target);
    // A name of the folder for this process; the folder itself open, for a program started in
    // it; its name in `dir`.
    std::string path() const;
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    void discard();

  private:
    std::string name_, folder_;  // folder_: the path of parent_, where /proc cannot name it
    int parent_ = -1, fd_ = -1;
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
