// Opening inputs without waiting on a special file: a path is opened without blocking (a FIFO
// would hold open() until a writer came), then refused unless it is a regular file. Only the
// readers of whole images take a pipe as well: "-" for standard input, a FIFO or a pipe such as
// <(cat a.mqi), read to at most the given size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace files {

enum class Pipes { refuse, accept };

// A readable file descriptor of a regular file (or, when accepted, a pipe), which the caller
// closes; an error naming `path` otherwise.
base::Result<int> open_input(const std::string& path, Pipes pipes = Pipes::refuse);

// The first `max_bytes` bytes of the file, or all of it when shorter; what follows is not read.
base::Result<std::vector<std::uint8_t>> read_input_prefix(const std::string& path,
                                                          std::size_t max_bytes,
                                                          Pipes pipes = Pipes::refuse);

// The whole file, refused past `max_bytes` (an endless device or pipe is never read for ever).
base::Result<std::vector<std::uint8_t>> read_input(const std::string& path, std::size_t max_bytes,
                                                   Pipes pipes = Pipes::refuse);

// Where a project's files come from: the file system natively, named byte arrays in the
// browser. Every file a project names is read through one, so the rules (regular files only,
// a size cap before reading) are the same wherever the project lives.
class Source {
  public:
    virtual ~Source() = default;
    // Whether anything (a file, a folder, a device) is at `path`.
    virtual bool exists(const std::string& path) const = 0;
    virtual bool is_folder(const std::string& path) const = 0;
    // The whole file, refused past `max_bytes` and when it is no regular file.
    virtual base::Result<std::vector<std::uint8_t>> read(const std::string& path,
                                                         std::size_t max_bytes) const = 0;
};

// The file system, read through read_input.
const Source& file_system();

// Files as named byte arrays; a name is looked up in its lexically normal form ("a/../b" is
// "b"), and a folder exists when a file lies in it ("." always does).
class NamedFiles final : public Source {
  public:
    void add(const std::string& name, std::vector<std::uint8_t> bytes);
    bool exists(const std::string& path) const override;
    bool is_folder(const std::string& path) const override;
    base::Result<std::vector<std::uint8_t>> read(const std::string& path,
                                                 std::size_t max_bytes) const override;

  private:
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

}  // namespace files
