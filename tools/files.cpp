/*
 * Reads and writes whole files, telling failure by a false return with the cause in errno. A file
 * is replaced by filling a temporary one beside it and renaming that over the target, so the path
 * does not show half-written content.
 */
#include "tools/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tools {

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* f = path.empty() ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    bool ok = !std::ferror(f);
    // fclose may change errno, so the cause of a failed read is kept across it.
    int savedErrno = errno;
    if (f != stdin) std::fclose(f);
    errno = savedErrno;
    return ok;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp opens the file to its owner alone, so the mode is set before the rename.
    bool ok = writeAll(fd, bytes) && fchmod(fd, mode) == 0;
    int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    savedErrno = errno ? errno : savedErrno;
    unlink(temp.c_str());
    errno = savedErrno;
    return false;
}

mode_t newFileMode() {
    // The mask is read by setting it, so the old one goes straight back; 022 gives 0644.
    mode_t m = umask(0);
    umask(m);
    return 0666 & ~m;
}

}  // namespace tools
