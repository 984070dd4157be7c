// The real disk as the reader's disk: the terminal host's files, and the
// tests' that check what a real disk does (a FIFO, a directory, a file
// this user may only write, a device that takes no bytes).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pc/host.hpp"

namespace host {

class FolderDisk final : public pc::Disk {
public:
    // Names that are not absolute are found in `folder`; empty: as given,
    // in the current directory.
    explicit FolderDisk(std::string folder = {});
    ~FolderDisk() override;  // closes what is still open
    FolderDisk(const FolderDisk&) = delete;
    FolderDisk& operator=(const FolderDisk&) = delete;

    Kind kind(const std::string& name) override;
    int create(const std::string& name) override;
    bool write(int file, const std::uint8_t* bytes, std::size_t count) override;
    bool close(int file) override;

private:
    std::string path(const std::string& name) const;
    std::FILE* open(int file) const;  // the stream of a number, or none

    std::string folder_;
    std::vector<std::FILE*> files_;  // by number; none where it is free
};

}  // namespace host
