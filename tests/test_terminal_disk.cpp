// The terminal host's disk: the real folder as the reader's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fixtures.hpp"
#include "host/terminal/disk.hpp"

// The real disk as the reader's: what a name is, files made and emptied in
// the folder, and what a disk refuses (no such folder, a FIFO nobody reads,
// a device that takes no bytes) refused at once rather than waited for.
TEST(TerminalDisk, namesFilesAndRefusals) {
    fixtures::ScratchDir dir("disk");
    dir.write("old.txt", "a longer old text");
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    host::FolderDisk disk(dir.path());
    using Kind = pc::Disk::Kind;
    EXPECT_EQ(disk.kind("old.txt"), Kind::file);
    EXPECT_EQ(disk.kind("folder"), Kind::directory);
    EXPECT_EQ(disk.kind("absent.txt"), Kind::none);
    EXPECT_EQ(disk.kind(dir.file("old.txt")), Kind::file);  // an absolute name as it stands

    int a = disk.create("old.txt"), b = disk.create("folder/new.txt");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    const std::uint8_t text[] = {'4', '2', '\r', '\n'};
    EXPECT_TRUE(disk.write(a, text, sizeof text));
    EXPECT_TRUE(disk.close(a));
    EXPECT_FALSE(disk.write(a, text, sizeof text));  // closed: the number is free
    EXPECT_TRUE(disk.close(b));
    EXPECT_EQ(dir.read("old.txt"), "42\r\n");
    EXPECT_EQ(dir.read("folder/new.txt"), "");

    // A terminal of the test's own, by its name and through /proc/self/fd.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master) | ::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    const std::string throughFd = "/proc/self/fd/" + std::to_string(held);
    for (const std::string& refused : {std::string("nowhere/out.txt"), std::string("folder"), std::string("fifo"), terminal, throughFd}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(disk.create(refused), -1);
    }
    ::close(held);
    ::close(master);
    int full = disk.create("/dev/full");
    ASSERT_GE(full, 0);
    EXPECT_FALSE(disk.write(full, text, sizeof text));
    disk.close(full);
}
