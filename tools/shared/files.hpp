// Whole-file reads and writes for the tools. A file is written to a
// temporary file beside it and renamed into place only once every byte is
// out, so that a failed run leaves nothing half-written under its name; the
// temporary file goes away on every error and on the signals that end a
// process (tools/shared/tempfile.hpp). Each operation reports failure with errno
// set, for the caller's message.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tools {

// Replaces the file at `path` with `bytes`, with the mode `mode`.
bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// All of `bytes` to a file descriptor, through short writes and signals.
bool writeAll(int fd, std::string_view bytes);

// This process's umask.
mode_t currentUmask();

}  // namespace tools
