#include "host/terminal/disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

FolderDisk::FolderDisk(std::string folder) : folder_(std::move(folder)) {}

FolderDisk::~FolderDisk() {
    for (std::FILE* f : files_) {
        if (f) std::fclose(f);
    }
}

std::string FolderDisk::path(const std::string& name) const {
    if (folder_.empty() || name.empty() || name[0] == '/') return name;
    return folder_ + "/" + name;
}

std::FILE* FolderDisk::open(int file) const {
    return file >= 0 && static_cast<std::size_t>(file) < files_.size() ? files_[static_cast<std::size_t>(file)] : nullptr;
}

// A name is a file when it is on the disk: DOS knows no permission to
// read, so a file this user may only write is one all the same, and
// nothing is opened (a FIFO would wait for a writer). (stat rather than
// std::filesystem, which is no part of the C++ headers the self-contained
// reader has.)
pc::Disk::Kind FolderDisk::kind(const std::string& name) {
    struct stat st {};
    if (stat(path(name).c_str(), &st) != 0) return Kind::none;
    return S_ISDIR(st.st_mode) ? Kind::directory : Kind::file;
}

// Never waits in the open: a FIFO that nobody reads cannot be created, as
// a full directory cannot. A terminal is no file either: /dev/tty, or the
// terminal the reader is shown on under any name (/proc/self/fd/1), would
// take the text into the middle of the screen. Writes go straight to the
// disk, as DOS's do.
int FolderDisk::create(const std::string& name) {
    int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return -1;
    if (isatty(fd)) {
        ::close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return -1;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::size_t n = 0;
    while (n < files_.size() && files_[n]) ++n;
    if (n == files_.size()) files_.push_back(nullptr);
    files_[n] = f;
    return static_cast<int>(n);
}

bool FolderDisk::write(int file, const std::uint8_t* bytes, std::size_t count) {
    std::FILE* f = open(file);
    if (!f) return false;
    if (std::fwrite(bytes, 1, count, f) == count) return true;
    std::clearerr(f);
    return false;
}

bool FolderDisk::close(int file) {
    std::FILE* f = open(file);
    if (!f) return false;
    files_[static_cast<std::size_t>(file)] = nullptr;
    return std::fclose(f) == 0;
}

}  // namespace host
