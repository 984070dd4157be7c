/*
 * Keeps each file's bytes as a string in a map; an open file's number indexes a list of names, and
 * the name leads to the bytes. Numbers come from create, and write and close fail on one that is
 * not open.
 */
#include "host/script/script_disk.hpp"

#include <algorithm>

namespace host {

MemoryDisk::MemoryDisk(std::map<std::string, std::string> files, std::vector<std::string> folders)
    : files_(std::move(files)), folders_(std::move(folders)) {}

bool MemoryDisk::isFolder(const std::string& name) const {
    return std::find(folders_.begin(), folders_.end(), name) != folders_.end();
}

std::string* MemoryDisk::open(int file) {
    if (file < 0 || static_cast<std::size_t>(file) >= open_.size()) return nullptr;
    const std::string& name = open_[static_cast<std::size_t>(file)];
    return name.empty() ? nullptr : &files_[name];
}

pc::Disk::Kind MemoryDisk::kind(const std::string& name) {
    if (isFolder(name)) return Kind::directory;
    return files_.count(name) ? Kind::file : Kind::none;
}

int MemoryDisk::create(const std::string& name) {
    std::size_t slash = name.rfind('/');
    // An empty name is refused because it marks a free number; for "a/b/c", "a/b" itself must be
    // listed as a folder.
    if (name.empty() || isFolder(name) || (slash != std::string::npos && !isFolder(name.substr(0, slash)))) return -1;
    files_[name].clear();
    auto free = std::find(open_.begin(), open_.end(), std::string());
    // Growing the vector may invalidate iterators, so the one insert returns is used.
    if (free == open_.end()) free = open_.insert(open_.end(), std::string());
    *free = name;
    return static_cast<int>(free - open_.begin());
}

bool MemoryDisk::write(int file, const std::uint8_t* bytes, std::size_t count) {
    std::string* f = open(file);
    if (!f) return false;
    f->append(reinterpret_cast<const char*>(bytes), count);
    return true;
}

bool MemoryDisk::close(int file) {
    if (!open(file)) return false;
    // Only the number is freed; the bytes stay in files_.
    open_[static_cast<std::size_t>(file)].clear();
    return true;
}

}  // namespace host
