#include "tools/bind/preview.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/shared/files.hpp"

namespace tools {
namespace {

// Asks for a file that may be run, where the kernel tells run and no-run
// memfds apart (since Linux 6.3, and a setting may make no-run the default).
constexpr unsigned memfdExec = 0x0010U;

int executableMemfd() {
    int fd = memfd_create("folio-run", MFD_CLOEXEC | memfdExec);
    if (fd < 0 && errno == EINVAL) fd = memfd_create("folio-run", MFD_CLOEXEC);
    return fd;
}

}  // namespace

std::string runFromMemory(std::string_view program, const std::vector<std::string>& arguments) {
    int fd = executableMemfd();
    if (fd < 0) return std::string("cannot make the temporary reader: ") + std::strerror(errno);
    if (!writeAll(fd, program)) {
        std::string why = std::strerror(errno);
        close(fd);
        return "cannot make the temporary reader: " + why;
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fexecve(fd, argv.data(), environ);
    std::string why = std::strerror(errno);
    close(fd);
    return "cannot start the reader: " + why;
}

}  // namespace tools
