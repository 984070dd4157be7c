// The printer behind LPT1 in the terminal: a file, a command or a FIFO,
// and the jobs that fail or wait.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fixtures.hpp"
#include "host/terminal/printer.hpp"

namespace {

bool writeText(host::Printer& p, std::string_view text) {
    return host::printerWrite(p, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(TerminalPrinter, aFileGetsEachJobAppended) {
    fixtures::ScratchDir dir("printer-file");
    host::Printer p = host::makePrinter(dir.file("paper.prn").c_str());
    EXPECT_EQ(host::printerStatus(p), host::printerReady);
    for (std::string_view job : {"first job\r\n\f", "second job\r\n\f"}) {
        ASSERT_TRUE(host::printerOpen(p));
        EXPECT_TRUE(writeText(p, job));
        EXPECT_TRUE(host::printerClose(p));
    }
    EXPECT_EQ(dir.read("paper.prn"), "first job\r\n\fsecond job\r\n\f");
}

TEST(TerminalPrinter, aPathThatCannotBeWrittenIsNotReady) {
    fixtures::ScratchDir dir("printer-bad");
    for (std::string path : {dir.file("no-such-folder/paper.prn"), dir.path()}) {
        host::Printer p = host::makePrinter(path.c_str());
        std::uint8_t status = host::printerStatus(p);
        EXPECT_NE(status & 0xB8, host::printerReady) << path;
        EXPECT_NE(status & 0x08, 0) << path;  // I/O error
        EXPECT_FALSE(host::printerOpen(p)) << path;
    }
    host::Printer full = host::makePrinter("/dev/full");  // a device that takes no bytes
    ASSERT_TRUE(host::printerOpen(full));
    EXPECT_FALSE(writeText(full, "no room"));
    host::printerClose(full);
}

TEST(TerminalPrinter, aCommandGetsTheJobOnItsInput) {
    fixtures::ScratchDir dir("printer-pipe");
    std::string setting = "|cat > '" + dir.file("piped.prn") + "'";
    host::Printer p = host::makePrinter(setting.c_str());
    EXPECT_EQ(host::printerStatus(p), host::printerReady);
    ASSERT_TRUE(host::printerOpen(p));
    EXPECT_TRUE(writeText(p, "through the pipe\r\n"));
    EXPECT_TRUE(host::printerClose(p));
    EXPECT_EQ(dir.read("piped.prn"), "through the pipe\r\n");
}

TEST(TerminalPrinter, aFailingCommandFailsTheJob) {
    for (const char* setting : {"|exit 3", "|folio-no-such-command-here"}) {
        host::Printer p = host::makePrinter(setting);
        ASSERT_TRUE(host::printerOpen(p)) << setting;
        writeText(p, "lost");
        EXPECT_FALSE(host::printerClose(p)) << setting;
    }
    // A command that stops reading: the bytes cannot go, and the program lives on.
    host::Printer p = host::makePrinter("|exec 0<&-; sleep 0.2");
    ASSERT_TRUE(host::printerOpen(p));
    std::string lots(200000, 'x');
    EXPECT_FALSE(writeText(p, lots));
    EXPECT_FALSE(host::printerClose(p));
}

// A FIFO is a printer whose reader takes the bytes; without one it is a
// printer that is not ready, and opening it does not wait.
TEST(TerminalPrinter, aFifoWithoutAReaderIsNotReady) {
    fixtures::ScratchDir dir("printer-fifo");
    ASSERT_EQ(::mkfifo(dir.file("lpt").c_str(), 0600), 0);
    host::Printer p = host::makePrinter(dir.file("lpt").c_str());
    EXPECT_FALSE(host::printerOpen(p));
    std::FILE* reader = std::fopen(dir.file("lpt").c_str(), "r+");  // a reader (and a writer, so no wait)
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(host::printerOpen(p));
    EXPECT_TRUE(writeText(p, "to the reader"));
    EXPECT_TRUE(host::printerClose(p));
    char got[32] = {};
    EXPECT_EQ(std::fread(got, 1, 13, reader), 13u);
    EXPECT_STREQ(got, "to the reader");
    std::fclose(reader);
}

// Waits of a job go through the caller, which may give the job up: its
// bytes then go nowhere, its command is left to finish, and a command left
// so that fails is reported by the next status.
struct GiveUp : host::PrinterWait {
    int waits = 0, allowed = 0;
    bool wait(int fd, short events, int timeoutMs) override {
        pollfd p{fd, events, 0};
        ::poll(fd >= 0 ? &p : nullptr, fd >= 0 ? 1 : 0, std::min(timeoutMs < 0 ? 50 : timeoutMs, 50));
        return ++waits <= allowed;
    }
};

TEST(TerminalPrinter, aJobThatKeepsWaitingCanBeGivenUp) {
    {
        SCOPED_TRACE("a command that never reads");
        host::Printer p = host::makePrinter("|sleep 3");
        ASSERT_TRUE(host::printerOpen(p));
        GiveUp caller;
        EXPECT_TRUE(host::printerWrite(p, reinterpret_cast<const std::uint8_t*>(std::string(300000, 'x').data()), 300000,
                                       &caller));
        EXPECT_EQ(caller.waits, 1) << "the full pipe waited once, then the job was given up";
        EXPECT_TRUE(host::printerClose(p, &caller));
        EXPECT_EQ(caller.waits, 1) << "a given-up job's close does not wait";
        EXPECT_EQ(host::printerStatus(p), host::printerReady);
    }
    {
        SCOPED_TRACE("a command that fails after it was left");
        host::Printer p = host::makePrinter("|cat >/dev/null; sleep 0.3; exit 3");
        ASSERT_TRUE(host::printerOpen(p));
        GiveUp caller;
        EXPECT_TRUE(writeText(p, "job"));
        EXPECT_TRUE(host::printerClose(p, &caller));
        EXPECT_EQ(caller.waits, 1) << "the close waited for the command, then gave it up";
        EXPECT_EQ(host::printerStatus(p), host::printerReady) << "still running";
        std::uint8_t status = host::printerReady;
        for (int k = 0; k < 100 && status == host::printerReady; ++k) {
            ::usleep(20000);
            status = host::printerStatus(p);
        }
        EXPECT_EQ(status, host::printerFailing);
        EXPECT_EQ(host::printerStatus(p), host::printerReady) << "reported once";
    }
    {
        SCOPED_TRACE("a slow command, waited for");
        host::Printer p = host::makePrinter("|sleep 0.2; cat >/dev/null");
        ASSERT_TRUE(host::printerOpen(p));
        GiveUp caller;
        caller.allowed = 1000;
        std::string lots(300000, 'x');
        EXPECT_TRUE(host::printerWrite(p, reinterpret_cast<const std::uint8_t*>(lots.data()), lots.size(), &caller));
        EXPECT_TRUE(host::printerClose(p, &caller));
        EXPECT_GE(caller.waits, 1);
    }
}

TEST(TerminalPrinter, noPrinterAttached) {
    host::Printer p = host::makePrinter(nullptr);
    EXPECT_EQ(host::printerStatus(p), host::printerAbsent);
    EXPECT_FALSE(host::printerOpen(p));
    EXPECT_FALSE(writeText(p, "x"));
    EXPECT_FALSE(host::printerClose(p));
}

}  // namespace
