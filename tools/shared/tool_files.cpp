/*
 * Moves bytes between the tools and the outside: a bounded read of a whole input, and checks on an
 * output before its bytes are written. readInput records the device and inode of what it read, and
 * writeOutput compares them with the file its target resolves to, which catches an input given
 * under a second name. What goes wrong ends in fail, which does not return, so code after a check
 * may rely on it.
 */
#include "tools/shared/tool_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/compiler/compiler.hpp"
#include "tools/shared/files.hpp"

namespace tools {
namespace {

constexpr std::size_t readChunk = 64 * 1024;
constexpr const char* standardInputName = "standard input";

std::string said(const std::string& what) { return std::string(toolName) + ": " + what; }

[[noreturn]] void tooLarge(const std::string& path, std::size_t limit, const char* what) {
    fail(said(path + ": larger than " + std::to_string(limit) + " bytes, more than any " + what + " can be"));
}

// An existing mode only takes permissions away; the owner's needs are then put back as far as the
// umask allows. With umask 022 a program starts from 0755; over a file of mode 0600 that gives
// 0600 | 0500 = 0700.
mode_t outputMode(OutputKind kind, const struct stat* existing) {
    bool program = kind == OutputKind::program;
    mode_t mode = (program ? 0777 : 0666) & ~currentUmask() & ~static_cast<mode_t>(S_IWOTH);
    if (!existing) return mode;
    mode_t ownerNeeds = S_IRUSR | (program ? S_IXUSR : 0);
    return (mode & existing->st_mode) | (mode & ownerNeeds);
}

// The file an output name stands for: the name itself, or for a link to a
// regular file the file it leads to, so that the link stays a link.
// `existing` is filled when there is a file.
std::string resolveOutput(const std::string& path, struct stat& existing, bool& exists) {
    struct stat link {};
    exists = false;
    if (lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) return path;
        fail(systemError("cannot write", path));
    }
    bool followed = S_ISLNK(link.st_mode);
    // For a link, the stat below overwrites this with the target's data, so the type check here
    // and the inode comparison in writeOutput both judge the file led to.
    existing = link;
    if (followed && stat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) fail(systemError("cannot write", path));
        fail(said("will not replace " + path + ": it is a link to nothing"));
    }
    if (!S_ISREG(existing.st_mode)) fail(said("will not replace " + path + ": it is not a regular file"));
    exists = true;
    if (!followed) return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real) fail(systemError("cannot write", path));
    std::string target = real;
    std::free(real);
    return target;
}

void writeStandardOutput(std::string_view bytes) {
    if (!writeAll(STDOUT_FILENO, bytes)) fail(systemError("cannot write", "standard output"));
}

}  // namespace

const char* toolName = "folio";

void fail(const std::string& line) {
    // The newline is added after printableText so that it ends the line and is not itself shown as
    // a code.
    std::string shown = printableText(line) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::exit(1);
}

std::string systemError(const std::string& what, const std::string& path) {
    return said(what + " " + path + ": " + std::strerror(errno));
}

Input readInput(const std::string& path, std::size_t limit, const char* what) {
    Input in;
    bool standardInput = path == "-";
    in.path = standardInput ? standardInputName : path;
    int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(systemError("cannot read", in.path));
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(systemError("cannot read", in.path));
    if (S_ISDIR(st.st_mode)) {
        // fstat succeeded and left no reason in errno, so one is set for systemError to report.
        errno = EISDIR;
        fail(systemError("cannot read", in.path));
    }
    // Only a regular file's size is checked up front; a pipe, or a file that grows meanwhile, is
    // caught in the loop.
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) tooLarge(in.path, limit, what);
    in.device = st.st_dev;
    in.inode = st.st_ino;
    // One byte past the bound is enough to know the input is too large.
    std::size_t have = 0;
    for (;;) {
        // The buffer stops growing at limit + 1, so it is full here only when that many bytes have
        // come. With a limit of 100000 it holds 65536 bytes, then 100001 once those are filled; an
        // input of exactly 100000 still leaves one free.
        if (in.bytes.size() < have + readChunk) in.bytes.resize(std::min(have + readChunk, limit + 1));
        if (have == in.bytes.size()) tooLarge(in.path, limit, what);
        ssize_t n = read(fd, in.bytes.data() + have, in.bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(systemError("cannot read", in.path));
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (!standardInput) close(fd);
    // Drops the unread tail of the buffer.
    in.bytes.resize(have);
    return in;
}

void refuseTerminalOutput(const std::string& path, const std::string& what, const std::string& instead) {
    if (path == "-" && isatty(STDOUT_FILENO)) fail(said("will not write " + what + " to a terminal: " + instead));
}

void writeOutput(const std::string& path, std::string_view bytes, OutputKind kind,
                 const std::vector<const Input*>& inputs) {
    if (path == "-") {
        if (kind != OutputKind::data) fail(said("a program cannot go to standard output; name a file"));
        return writeStandardOutput(bytes);
    }
    struct stat existing {};
    bool exists = false;
    std::string target = resolveOutput(path, existing, exists);
    for (const Input* in : inputs) {
        // `exists` is tested first because a new output leaves `existing` all zero.
        if (exists && in->device == existing.st_dev && in->inode == existing.st_ino) {
            fail(said("will not write " + path + ": it is the input " + in->path));
        }
    }
    mode_t mode = outputMode(kind, exists ? &existing : nullptr);
    if (!writeFileAtomically(target, bytes, mode)) fail(systemError("cannot write", path));
}

}  // namespace tools
