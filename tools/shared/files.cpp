/*
 * Each step of a replacement runs only if those before it succeeded, except the close, and the
 * first errno is carried past the cleanup.
 */
#include "tools/shared/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/shared/tempfile.hpp"

namespace tools {

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; a stale 0 there would pass for success below.
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    std::string temp;
    int fd = createTemporary(path, temp);
    if (fd < 0) return false;
    int error = 0;
    if (!writeAll(fd, bytes) || fchmod(fd, mode) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) {
        // The name is gone after the rename; this frees its slot in the cleanup table.
        keepTemporary(temp);
        return true;
    }
    removeTemporary(temp);
    // Unlinking may have changed errno.
    errno = error;
    return false;
}

mode_t currentUmask() {
    // umask reports the old mask only while setting a new one, so it is put back.
    mode_t m = umask(0);
    umask(m);
    return m;
}

}  // namespace tools
