// The script host's disk, in memory as its printer is: files by name, and
// the names that are folders. A name with a "/" can be made only in a
// folder the disk has.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/host.hpp"

namespace host {

class MemoryDisk final : public pc::Disk {
public:
    MemoryDisk(std::map<std::string, std::string> files, std::vector<std::string> folders);

    Kind kind(const std::string& name) override;
    int create(const std::string& name) override;
    bool write(int file, const std::uint8_t* bytes, std::size_t count) override;
    bool close(int file) override;

    const std::map<std::string, std::string>& files() const { return files_; }

private:
    bool isFolder(const std::string& name) const;
    std::string* open(int file);  // the bytes of a number, or none

    std::map<std::string, std::string> files_;
    std::vector<std::string> folders_;
    std::vector<std::string> open_;  // by number, the file's name; empty where free
};

}  // namespace host
