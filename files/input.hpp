// Opening inputs without waiting on a special file: a path is opened without blocking (a FIFO
// would hold open() until a writer came), then refused unless it is a regular file. Only the
// readers of whole images take a pipe as well: "-" for standard input, a FIFO or a pipe such as
// <(cat a.mqi), read to at most the given size.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace files
