// The tools' files, outside input all of them, for folio-bind and
// folio-print alike: inputs read whole but never beyond a bound, and outputs
// written (through tools/shared/files.hpp) so that a failed or interrupted run
// changes nothing and no input or special file is ever replaced.
//
// Every failure here is one line on standard error and exit code 1 (fail),
// with any temporary file removed first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The program whose lines these are ("folio-bind", "folio-print"): each
// program sets it first thing, and every line made here starts with it.
extern const char* toolName;

// The most a source may hold: 1 MiB. A manuscript is at most 19999 bytes;
// even written byte by byte as {xHH} with CR LF line ends its source stays
// near 100 KB, which leaves room for names and references of any sensible
// length.
inline constexpr std::size_t maxSourceBytes = 1 << 20;
// The most a built reader may hold: 64 MiB, many times any reader the build
// makes, with or without its checks and debugging information.
inline constexpr std::size_t maxReaderBytes = 64 << 20;

// Ends the run with the line on standard error, every character that is not
// printable shown as U+XXXX, and exit code 1.
[[noreturn]] void fail(const std::string& line);

// "TOOL: WHAT PATH: the system's reason", from errno.
std::string systemError(const std::string& what, const std::string& path);

struct Input {
    std::string path;  // as given; "standard input" for standard input
    std::string bytes;
    dev_t device = 0;  // which file it is, whatever name it was given by
    ino_t inode = 0;
};

// The whole file at `path` ("-": standard input, then named so in every
// message), of at most `limit` bytes. A directory, a file that cannot be
// read, and one of more than `limit` bytes (`what` says what it is,
// "source" or "reader") are refused; a larger file is refused by its size
// or as soon as one byte too many has come, never read to its end.
Input readInput(const std::string& path, std::size_t limit, const char* what);

// Program: a new reader, 0777 less the umask. Data: extracted bytes or a
// PDF, 0666 less the umask. Neither is ever writable by others or setuid,
// setgid or sticky; a file replaced keeps its own mode where that is
// stricter, but its owner can always read it and run a program.
enum class OutputKind { program, data };

// Ends the run when `path` is "-" and standard output is a terminal: bytes
// that are not text (a PDF, a manuscript's raw bytes, whose ESC sequences
// the terminal would act on) are refused there, before anything is read.
// The line says what would have been written and what to do instead.
void refuseTerminalOutput(const std::string& path, const std::string& what, const std::string& instead);

// Writes the bytes to `path` through a temporary file beside it, renamed
// into place when all is written. Refuses to replace what is not a regular
// file (a device, a FIFO, a folder, a link to one of them or to nothing)
// and a file that is one of the inputs under any name. "-" writes data to
// standard output.
void writeOutput(const std::string& path, std::string_view bytes, OutputKind kind, const std::vector<const Input*>& inputs);

}  // namespace tools
