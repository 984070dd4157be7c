// The emulated PC and the run-time services on it: the console window and
// standard output, the keyboard, files and the printer device, the
// keyboard BIOS and the file table that the web page's PC shares, number
// conversion, the command line, the adapters' BIOS answers and video memory,
// and Ctrl+Break.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "pc/cp437.hpp"
#include "pc/dos_files.hpp"
#include "pc/keyboard_bios.hpp"
#include "pc/machine.hpp"
#include "reader/reader.hpp"
#include "viewer/console.hpp"
#include "viewer/state.hpp"

using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
namespace keys = host::keys;
namespace v = viewer;

namespace {

// Every cell of a 25-row screen as (character, attribute).
struct Cell {
    std::uint8_t ch, attr;
    bool operator==(const Cell&) const = default;
};
using Grid = std::vector<std::vector<Cell>>;  // [row 1..25][column 1..80]

Grid readGrid(pc::Machine& m) {
    Grid g(26, std::vector<Cell>(81, Cell{0, 0}));
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) g[r][c] = {m.cellChar(c, r), m.cellAttr(c, r)};
    return g;
}

// Paints each row with its own letter and each column with its own
// attribute, so that a row moved, a column bled into or a cell blanked shows.
Grid paintScreen(pc::Machine& m) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            m.storeWord(m.videoSegment(), static_cast<std::uint16_t>((r - 1) * 160 + (c - 1) * 2),
                        pc::word(static_cast<std::uint8_t>(c % 7 + 1), static_cast<std::uint8_t>('A' + (r - 1) % 26)));
    return readGrid(m);
}

void expectGrid(const Grid& actual, const Grid& expected) {
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            if (!(actual[r][c] == expected[r][c])) {
                ADD_FAILURE() << "cell column " << c << " row " << r << ": '" << char(actual[r][c].ch) << "' "
                              << int(actual[r][c].attr) << " instead of '" << char(expected[r][c].ch) << "' "
                              << int(expected[r][c].attr);
                return;
            }
}

void setRow(Grid& g, int row, int from, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) g[row][from + static_cast<int>(i)] = {std::uint8_t(text[i]), attr};
}

}  // namespace

TEST(Smoke, firstPageAndEsc) {
    ScriptConfig cfg;
    cfg.manuscript = "pDemo\rOne\rTwo\r";
    ScriptHost h(cfg);
    h.run({{keys::esc}});
    ASSERT_GE(h.snapshots().size(), 2u);
    const host::Snapshot& first = h.snapshots()[0];
    EXPECT_EQ(first.row(1).substr(0, 5), "Demo ");
    EXPECT_EQ(first.row(2).substr(0, 4), "One ");
    EXPECT_EQ(first.row(3).substr(0, 4), "Two ");
    EXPECT_EQ(first.row(25).substr(0, 17), " End    <P>rint, ");
    EXPECT_EQ(first.row(25).substr(75, 5), "  23 ");
    EXPECT_TRUE(h.halted());
    EXPECT_EQ(h.exitCode(), 0);
}

// At start the window is the whole screen (the EGA/MCGA/VGA row count,
// else 25) and drawAttr is the attribute under the cursor without its
// blink bit; setTextMode goes back to 80 x 25 and to that attribute.
TEST(Console, startUpTakesTheScreenAsFound) {
    struct Case {
        pc::Adapter adapter;
        int rows;
        std::uint8_t screenAttr;
        int windowRows;
        std::uint8_t startAttr;
    };
    const Case cases[] = {{pc::Adapter::vga, 50, 0x07, 50, 0x07}, {pc::Adapter::ega, 43, 0x9E, 43, 0x1E},
                          {pc::Adapter::mcga, 25, 0x70, 25, 0x70}, {pc::Adapter::cga, 50, 0xF0, 25, 0x70},
                          {pc::Adapter::mda, 50, 0x0F, 25, 0x0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        ScriptConfig cfg;
        cfg.adapter = c.adapter;
        cfg.rows = c.rows;
        cfg.startAttr = c.screenAttr;
        ScriptHost h(cfg);
        h.call([&] {
            EXPECT_EQ(v::windowMin.x, 0);
            EXPECT_EQ(v::windowMin.y, 0);
            EXPECT_EQ(v::windowMax.x, 79);
            EXPECT_EQ(v::windowMax.y, c.windowRows - 1);
            EXPECT_EQ(v::startAttr, c.startAttr);
            EXPECT_EQ(v::drawAttr, c.startAttr);
            v::setWindow(2, 2, 10, 10);
            v::drawAttr = 0x4F;
            v::setTextMode(3);
            EXPECT_EQ(v::windowMax.y, 24);
            EXPECT_EQ(v::windowMin.x, 0);
            EXPECT_EQ(v::drawAttr, c.startAttr);
        });
    }
}

// Standard output writes at the cursor in drawAttr, goes on at the window's
// left edge after its right one, and scrolls only the window when it passes
// the bottom; the row scrolled in takes drawAttr. The bell moves nothing.
TEST(Console, standardOutputWrapsAndScrollsInsideTheWindow) {
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        pc::Machine& m = h.machine();
        Grid expected = paintScreen(m);
        v::setWindow(11, 6, 20, 8);  // 10 columns, 3 rows
        v::drawAttr = 0x1E;
        v::writeString(v::standardOutput, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        setRow(expected, 6, 11, "KLMNOPQRST", 0x1E);
        setRow(expected, 7, 11, "UVWXYZ0123", 0x1E);
        setRow(expected, 8, 11, "456789    ", 0x1E);
        expectGrid(readGrid(m), expected);
        EXPECT_EQ(v::consoleWhereX(), 7);
        EXPECT_EQ(v::consoleWhereY(), 3);

        v::writeChar(v::standardOutput, 7);
        EXPECT_EQ(h.bells(), 1);
        expectGrid(readGrid(m), expected);
        EXPECT_EQ(v::consoleWhereX(), 7);

        v::drawAttr = 0x4F;
        v::writeLineEnd(v::standardOutput);  // CR LF on the bottom row scrolls once more
        setRow(expected, 6, 11, "UVWXYZ0123", 0x1E);
        setRow(expected, 7, 11, "456789    ", 0x1E);
        setRow(expected, 8, 11, "          ", 0x4F);
        expectGrid(readGrid(m), expected);
        EXPECT_EQ(v::consoleWhereX(), 1);
        EXPECT_EQ(v::consoleWhereY(), 3);
        EXPECT_EQ(h.output(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\a\r\n");
    });
}

// insertLine and deleteLine move the window's rows from the cursor's row
// down to the window's bottom by one, and nothing else; the opened row is
// blank in drawAttr across the window only.
TEST(Console, insertAndDeleteLineMoveOnlyTheWindowRows) {
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "insertLine" : "deleteLine");
        ScriptHost h(ScriptConfig{});
        h.call([&] {
            pc::Machine& m = h.machine();
            Grid before = paintScreen(m);
            v::setWindow(5, 3, 30, 10);
            v::consoleGotoXY(7, 4);  // screen row 6
            v::drawAttr = 0x4F;
            if (insert) v::insertLine();
            else v::deleteLine();
            Grid expected = before;
            for (int c = 5; c <= 30; ++c) {
                if (insert) {
                    for (int r = 7; r <= 10; ++r) expected[r][c] = before[r - 1][c];
                    expected[6][c] = {' ', 0x4F};
                } else {
                    for (int r = 6; r <= 9; ++r) expected[r][c] = before[r + 1][c];
                    expected[10][c] = {' ', 0x4F};
                }
            }
            expectGrid(readGrid(m), expected);
        });
    }
}

// A window must lie on the screen and not be inverted; otherwise the old
// window and the cursor stay. An accepted one puts the cursor on its corner.
TEST(Console, setWindowIgnoresWindowsOffTheScreenOrInverted) {
    struct Case {
        int rows;
        std::uint8_t x1, y1, x2, y2;
        bool accepted;
    };
    const Case cases[] = {
        {25, 1, 1, 80, 25, true},   {25, 5, 5, 5, 5, true},     {25, 80, 25, 80, 25, true},
        {25, 0, 1, 80, 25, false},  {25, 1, 0, 80, 25, false},  {25, 1, 1, 81, 25, false},
        {25, 1, 1, 80, 26, false},  {25, 30, 5, 29, 10, false}, {25, 1, 12, 80, 11, false},
        {50, 1, 26, 80, 50, true},  {50, 1, 1, 80, 51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x1) << "," << int(c.y1) << "," << int(c.x2) << "," << int(c.y2)
                                        << " on " << c.rows << " rows");
        ScriptConfig cfg;
        cfg.rows = c.rows;
        ScriptHost h(cfg);
        h.call([&] {
            v::consoleGotoXY(9, 4);
            v::setWindow(c.x1, c.y1, c.x2, c.y2);
            if (c.accepted) {
                EXPECT_EQ(v::windowMin.x, c.x1 - 1);
                EXPECT_EQ(v::windowMin.y, c.y1 - 1);
                EXPECT_EQ(v::windowMax.x, c.x2 - 1);
                EXPECT_EQ(v::windowMax.y, c.y2 - 1);
                EXPECT_EQ(h.machine().cursorColumn(), c.x1 - 1);
                EXPECT_EQ(h.machine().cursorRow(), c.y1 - 1);
            } else {
                EXPECT_EQ(v::windowMin.x, 0);
                EXPECT_EQ(v::windowMin.y, 0);
                EXPECT_EQ(v::windowMax.x, 79);
                EXPECT_EQ(v::windowMax.y, c.rows - 1);
                EXPECT_EQ(h.machine().cursorColumn(), 8);
                EXPECT_EQ(h.machine().cursorRow(), 3);
            }
        });
    }
}

// Positions are relative to the window; one outside it leaves the cursor.
TEST(Console, gotoXYIsWindowRelativeAndIgnoresPositionsOutside) {
    struct Case {
        std::uint8_t x, y;
        int column, row;  // BIOS cursor afterwards, 0-based
    };
    const Case cases[] = {{1, 1, 10, 5}, {10, 3, 19, 7}, {11, 1, 10, 5}, {1, 4, 10, 5}, {0, 1, 10, 5}, {1, 0, 10, 5}};
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        v::setWindow(11, 6, 20, 8);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y));
            v::consoleGotoXY(1, 1);
            v::consoleGotoXY(c.x, c.y);
            EXPECT_EQ(h.machine().cursorColumn(), c.column);
            EXPECT_EQ(h.machine().cursorRow(), c.row);
            EXPECT_EQ(v::consoleWhereX(), c.column - 10 + 1);
            EXPECT_EQ(v::consoleWhereY(), c.row - 5 + 1);
        }
    });
}

// An extended key reads as 0 and then its scan code; keyAvailable stays
// true between the two although the BIOS buffer is already empty. readKey
// waits for a key when there is none.
TEST(Console, readKeyGivesAnExtendedKeyAsZeroThenItsScanCode) {
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        pc::Machine& m = h.machine();
        EXPECT_FALSE(v::keyAvailable());
        m.pushKey(0, 81);
        EXPECT_TRUE(v::keyAvailable());
        EXPECT_EQ(v::readKey(), 0);
        EXPECT_EQ(m.keysWaiting(), 0u);
        EXPECT_TRUE(v::keyAvailable());
        EXPECT_EQ(v::readKey(), 81);
        EXPECT_FALSE(v::keyAvailable());
        m.pushKey('a', 0x1E);
        EXPECT_EQ(v::readKey(), 'a');
        EXPECT_FALSE(v::keyAvailable());
        h.queue({keys::end});
        EXPECT_EQ(v::readKey(), 0);
        EXPECT_EQ(v::readKey(), 79);
    });
    EXPECT_FALSE(h.halted());
}

// A failed operation records its code; ioResult reports it once. While it
// is recorded, writes to a file do nothing; once read, they go on. A close
// is never lost to a recorded error.
TEST(Files, ioResultReportsOnceAndARecordedErrorBlocksWrites) {
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        v::TextFile out, missing, never;
        v::assignFile(out, "out.txt");
        v::rewriteFile(out);
        EXPECT_EQ(v::ioResult(), 0);
        v::writeString(out, "abc");
        v::assignFile(missing, "missing.txt");
        v::resetFile(missing);
        v::writeString(out, "def");  // blocked by the recorded error
        EXPECT_EQ(v::ioResult(), v::ioFileNotFound);
        EXPECT_EQ(v::ioResult(), 0);
        v::writeString(out, "ghi");
        v::resetFile(missing);
        v::closeFile(out);  // closes all the same, and keeps the first code
        EXPECT_EQ(h.machine().openFiles(), 0);
        EXPECT_EQ(v::ioResult(), v::ioFileNotFound);

        v::assignFile(never, "never.txt");
        v::writeChar(never, 'x');
        EXPECT_EQ(v::ioResult(), v::ioFileNotOpen);
        v::closeFile(never);
        EXPECT_EQ(v::ioResult(), v::ioFileNotOpen);
        v::assignFile(never, "out.txt");
        v::resetFile(never);
        EXPECT_EQ(v::ioResult(), 0);
        v::writeChar(never, 'x');
        EXPECT_EQ(v::ioResult(), v::ioNotOpenForOutput);
        v::closeFile(never);
        EXPECT_EQ(v::ioResult(), 0);
    });
    EXPECT_EQ(h.files().at("out.txt"), "abcghi");
    EXPECT_EQ(h.machine().openFiles(), 0);
}

// The buffer goes out at a flush, not before: the printer holds what was
// written only then. A flush of a file not open for output is an error.
TEST(Files, flushWritesOutTheBuffer) {
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        v::TextFile lpt, never;
        v::assignFile(lpt, "LPT1");
        v::rewriteFile(lpt);
        v::writeString(lpt, "page");
        EXPECT_TRUE(h.printer().empty());
        v::flushFile(lpt);
        EXPECT_EQ(v::ioResult(), 0);
        EXPECT_EQ(std::string(h.printer().begin(), h.printer().end()), "page");
        v::flushFile(lpt);  // nothing waits: no write
        EXPECT_EQ(h.machine().counters.fileWrites, 1u);
        v::closeFile(lpt);
        v::assignFile(never, "never.txt");
        v::flushFile(never);
        EXPECT_EQ(v::ioResult(), v::ioFileNotOpen);
    });
    EXPECT_EQ(h.machine().openFiles(), 0);
}

// reset opens only a file that exists; rewrite creates a file or empties
// the one that exists. Numbers and line ends go to a file as text, CR LF.
TEST(Files, resetNeedsAnExistingFileRewriteEmptiesOne) {
    ScriptConfig cfg;
    cfg.files = {{"old.txt", "a much longer old text"}};
    cfg.folders = {"folder"};
    ScriptHost h(cfg);
    h.call([&] {
        v::TextFile f;
        v::assignFile(f, "absent.txt");
        v::resetFile(f);
        EXPECT_EQ(v::ioResult(), v::ioFileNotFound);
        v::assignFile(f, "folder");  // a directory is no file to open
        v::resetFile(f);
        EXPECT_NE(v::ioResult(), 0);
        v::assignFile(f, "old.txt");
        v::resetFile(f);
        EXPECT_EQ(v::ioResult(), 0);
        v::closeFile(f);
        v::rewriteFile(f);
        EXPECT_EQ(v::ioResult(), 0);
        v::writeNumber(f, 42, 4);
        v::writeLineEnd(f);
        v::closeFile(f);
        EXPECT_EQ(v::ioResult(), 0);
        v::assignFile(f, "new.txt");
        v::rewriteFile(f);
        v::closeFile(f);
        EXPECT_EQ(v::ioResult(), 0);
    });
    EXPECT_EQ(h.files().count("absent.txt"), 0u);
    EXPECT_EQ(h.files().at("old.txt"), "  42\r\n");
    EXPECT_EQ(h.files().at("new.txt"), "");
}

// "LPT1" is the printer device in any case, with or without its colon: the
// bytes reach the host's printer, in one job, and no file of that name is
// made. A write that the printer refuses is recorded as a device fault.
TEST(Files, lpt1ReachesThePrinter) {
    for (const char* name : {"LPT1", "lpt1", "Lpt1:"}) {
        SCOPED_TRACE(name);
        ScriptHost h(ScriptConfig{});
        h.call([&] {
            v::TextFile p;
            v::assignFile(p, name);
            v::rewriteFile(p);
            v::writeString(p, "Page 1");
            v::writeLineEnd(p);
            v::writeChar(p, 12);
            v::closeFile(p);
            EXPECT_EQ(v::ioResult(), 0);
        });
        EXPECT_EQ(std::string(h.printer().begin(), h.printer().end()), "Page 1\r\n\f");
        EXPECT_EQ(h.printerJobs(), 1);
        EXPECT_TRUE(h.files().empty());
    }

    // Opening the device to read always works and starts no printer job.
    ScriptConfig off;
    off.printerStatus = 0x00;
    ScriptHost r(off);
    r.call([&] {
        v::TextFile p;
        v::assignFile(p, "LPT1");
        v::resetFile(p);
        EXPECT_EQ(v::ioResult(), 0);
        v::closeFile(p);
        EXPECT_EQ(v::ioResult(), 0);
    });
    EXPECT_EQ(r.printerJobs(), 0);
    EXPECT_EQ(r.machine().openFiles(), 0);

    ScriptConfig failing;
    failing.printerWritesFail = true;
    ScriptHost h(failing);
    h.call([&] {
        v::TextFile p;
        v::assignFile(p, "LPT1");
        v::rewriteFile(p);
        EXPECT_EQ(v::ioResult(), 0);
        v::writeString(p, "lost");
        v::closeFile(p);
        EXPECT_EQ(v::ioResult(), v::ioDeviceWriteFault);
    });
    EXPECT_TRUE(h.printer().empty());
    EXPECT_EQ(h.machine().openFiles(), 0);
}

// int 17h, AH = 02h, DX = 0: the status byte of the host's printer.
TEST(Machine, printerStatusComesFromTheHost) {
    for (std::uint8_t status : {std::uint8_t{0x90}, std::uint8_t{0x18}, std::uint8_t{0xB0}}) {
        ScriptConfig cfg;
        cfg.printerStatus = status;
        ScriptHost h(cfg);
        h.call([&] {
            pc::Registers r;
            r.ax = 0x0200;
            r.dx = 0;
            v::callInterrupt(0x17, r);
            EXPECT_EQ(pc::hi(r.ax), status);
        });
    }
}

TEST(Numbers, parseNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
        std::uint16_t errorPos;
    };
    const Case cases[] = {
        {"", 0, 1},
        {" 7", 7, 0},
        {"+7", 7, 0},
        {"-0", 0, 0},
        {"$12", 18, 0},
        {"$", 0, 2},
        {"$ff", 255, 0},
        {"$FF", 255, 0},
        {"7x", 0, 2},
        {"2147483647", 2147483647, 0},
        {"2147483648", 0, 10},
        {"-2147483648", INT_MIN, 0},
        {"-2147483649", 0, 11},
        {"65538", 65538, 0},  // 2 plus 65536 stays itself
        {"   ", 0, 4},
        {"-", 0, 2},
        {"7 ", 0, 2},
        {"x", 0, 1},
        {"+-1", 0, 2},
        {"  -$1A", -26, 0},
        {"$g", 0, 2},
        {"$FFFFFFFF", -1, 0},  // hex fills all 32 bits, read as signed
        {"$100000000", 0, 10},
        {"00000000000000000018", 18, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        v::ParsedNumber n = v::parseNumber(v::String(c.text));
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(n.errorPos, c.errorPos);
    }
}

TEST(Numbers, numberToStringRightAlignsInTheWidth) {
    struct Case {
        std::int32_t value;
        std::uint8_t width;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0"}, {7, 4, "   7"}, {-26, 5, "  -26"}, {12345, 2, "12345"}, {INT_MIN, 0, "-2147483648"},
        {18, 0, "18"},
    };
    ScriptHost h(ScriptConfig{});
    h.call([&] {
        for (const Case& c : cases) EXPECT_TRUE(v::numberToString(c.value, c.width) == c.text) << c.text;
    });
}

// Words of the command tail are separated by any bytes up to 32.
TEST(CommandLine, wordsOfTheCommandTail) {
    struct Case {
        const char* tail;
        std::vector<const char*> words;
    };
    const Case cases[] = {
        {"", {}}, {"   ", {}}, {"7", {"7"}}, {"  3  4\t x ", {"3", "4", "x"}}, {"a\x01" "b", {"a", "b"}},
        {"-1,2", {"-1,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.tail + "\"");
        ScriptConfig cfg;
        cfg.commandLine = c.tail;
        ScriptHost h(cfg);
        h.call([&] {
            ASSERT_EQ(v::paramCount(), c.words.size());
            for (std::size_t i = 0; i < c.words.size(); ++i)
                EXPECT_TRUE(v::paramStr(static_cast<std::uint8_t>(i + 1)) == c.words[i]) << c.words[i];
            EXPECT_TRUE(v::paramStr(static_cast<std::uint8_t>(c.words.size() + 1)).empty());
        });
    }
}

// Each adapter answers exactly the BIOS probes its real counterpart
// answers: VGA all three, MCGA only "enable video addressing", EGA only the
// information call, CGA and MDA none. A probe not answered leaves every
// register as it was.
TEST(Machine, eachAdapterAnswersExactlyItsOwnProbes) {
    struct Case {
        pc::Adapter adapter;
        const char* name;
        bool stateSave, videoAddressing, egaInfo;
        std::uint8_t mode;
        std::uint16_t segment;
    };
    const Case cases[] = {
        {pc::Adapter::vga, "VGA", true, true, true, 3, 0xB800},
        {pc::Adapter::mcga, "MCGA", false, true, false, 3, 0xB800},
        {pc::Adapter::ega, "EGA", false, false, true, 3, 0xB800},
        {pc::Adapter::cga, "CGA", false, false, false, 3, 0xB800},
        {pc::Adapter::mda, "MDA", false, false, false, 7, 0xB000},
    };
    auto answered = [](pc::Machine& m, pc::Registers in) {
        pc::Registers out = in;
        m.interrupt(0x10, out);
        return out.ax != in.ax || out.bx != in.bx || out.cx != in.cx || out.dx != in.dx;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptConfig cfg;
        cfg.adapter = c.adapter;
        ScriptHost h(cfg);
        pc::Machine& m = h.machine();
        pc::Registers stateSave, addressing, info;
        stateSave.ax = 0x1C00;
        stateSave.cx = 0x0007;
        addressing.ax = 0x1200;
        addressing.bx = 0x0032;
        info.ax = 0x1200;
        info.bx = 0xFF10;
        info.cx = 0xFFFF;
        EXPECT_EQ(answered(m, stateSave), c.stateSave);
        EXPECT_EQ(answered(m, addressing), c.videoAddressing);
        EXPECT_EQ(answered(m, info), c.egaInfo);
        pc::Registers r = stateSave;
        m.interrupt(0x10, r);
        if (c.stateSave) {
            EXPECT_EQ(pc::lo(r.ax), 0x1C);
        }
        r = addressing;
        m.interrupt(0x10, r);
        if (c.videoAddressing) {
            EXPECT_EQ(pc::lo(r.ax), 0x12);
        }
        pc::Registers state;
        state.ax = 0x0F00;
        m.interrupt(0x10, state);
        EXPECT_EQ(pc::lo(state.ax), c.mode);
        EXPECT_EQ(pc::hi(state.ax), 80);
        EXPECT_EQ(m.videoSegment(), c.segment);
    }
}

// Video memory is 4 KB at B000h on MDA and 32 KB at B800h on the others; a
// store that does not lie wholly inside it changes nothing and is counted.
TEST(Machine, storesOutsideTheAdapterMemoryAreRejected) {
    for (pc::Adapter a : {pc::Adapter::mda, pc::Adapter::cga, pc::Adapter::ega, pc::Adapter::mcga, pc::Adapter::vga}) {
        ScriptConfig cfg;
        cfg.adapter = a;
        ScriptHost h(cfg);
        pc::Machine& m = h.machine();
        bool mono = a == pc::Adapter::mda;
        std::uint16_t seg = mono ? 0xB000 : 0xB800;
        std::uint16_t other = mono ? 0xB800 : 0xB000;
        std::uint16_t size = mono ? 4096 : 32768;
        SCOPED_TRACE(size);
        m.storeWord(seg, static_cast<std::uint16_t>(size - 2), 0x1E41);
        m.storeByte(seg, static_cast<std::uint16_t>(size - 3), 0x42);
        EXPECT_EQ(m.counters.rejectedStores, 0u);
        EXPECT_EQ(m.loadByte(seg, static_cast<std::uint16_t>(size - 2)), 0x41);
        EXPECT_EQ(m.loadByte(seg, static_cast<std::uint16_t>(size - 1)), 0x1E);
        EXPECT_EQ(m.loadByte(seg, static_cast<std::uint16_t>(size - 3)), 0x42);
        m.storeWord(seg, static_cast<std::uint16_t>(size - 1), 0x7777);  // its high byte would be outside
        m.storeByte(seg, size, 0x77);
        m.storeByte(seg, 0xFFFF, 0x77);
        m.storeWord(seg, 0xFFFF, 0x7777);
        m.storeWord(other, 0, 0x7777);
        m.storeByte(0x0000, 0x0400, 0x77);
        EXPECT_EQ(m.counters.rejectedStores, 6u);
        EXPECT_EQ(m.loadByte(seg, static_cast<std::uint16_t>(size - 1)), 0x1E);
        EXPECT_EQ(m.cellChar(1, 1), ' ');
    }
}

// A run of words stored in one call lands, is counted and is marked
// changed exactly as the same words stored one by one: runs inside a row,
// over row ends, over cells that already hold their words, past the end of
// video memory, from an odd offset, in the other segment.
TEST(Machine, aRunOfWordsStoresAndMarksAsItsWordsOneByOne) {
    struct Case {
        pc::Adapter adapter;
        bool otherSegment;
        std::uint16_t offset, count;
        bool fill;
    } cases[] = {
        {pc::Adapter::vga, false, 2 * 160 + 10, 5, false},  {pc::Adapter::vga, false, 2 * 160 + 10, 5, true},
        {pc::Adapter::vga, false, 3 * 160 + 150, 30, false}, {pc::Adapter::vga, false, 0, 255, true},
        {pc::Adapter::vga, false, 0, 2000, false},          {pc::Adapter::vga, false, 32768 - 6, 9, false},
        {pc::Adapter::mda, false, 4096 - 2, 3, true},       {pc::Adapter::vga, false, 159, 4, false},
        {pc::Adapter::vga, true, 0, 4, false},              {pc::Adapter::vga, false, 40, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", " << c.count << (c.fill ? " of one word" : " words"));
        ScriptConfig cfg;
        cfg.adapter = c.adapter;
        ScriptHost a(cfg), b(cfg);
        pc::Machine& run = a.machine();
        pc::Machine& one = b.machine();
        std::uint16_t seg = run.videoSegment();
        if (c.otherSegment) seg = seg == 0xB800 ? 0xB000 : 0xB800;
        // Every fourth cell already holds the word that comes, so that runs
        // of changed and unchanged cells alternate.
        std::vector<std::uint16_t> words(c.count);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = c.fill ? 0x1E41 : static_cast<std::uint16_t>(0x0741 + i % 7 + (i % 3) * 0x1000);
        for (pc::Machine* m : {&run, &one}) {
            for (std::size_t i = 0; i < words.size(); i += 4)
                m->storeWord(m->videoSegment(), static_cast<std::uint16_t>(c.offset + 2 * i), words[i]);
            m->clearChanges();
            m->counters = pc::Counters{};
        }
        if (c.fill) run.fillWords(seg, c.offset, words.empty() ? 0x1E41 : words[0], c.count);
        else run.storeWords(seg, c.offset, words.data(), c.count);
        for (std::size_t i = 0; i < words.size(); ++i) one.storeWord(seg, static_cast<std::uint16_t>(c.offset + 2 * i), words[i]);

        ASSERT_EQ(run.videoMemorySize(), one.videoMemorySize());
        EXPECT_EQ(std::vector<std::uint8_t>(run.videoMemory(), run.videoMemory() + run.videoMemorySize()),
                  std::vector<std::uint8_t>(one.videoMemory(), one.videoMemory() + one.videoMemorySize()));
        EXPECT_EQ(run.counters.wordStores, one.counters.wordStores);
        EXPECT_EQ(run.counters.rejectedStores, one.counters.rejectedStores);
        bool lands = one.counters.wordStores > 0 && c.offset % 2 == 0;
        EXPECT_EQ(run.counters.wordRuns, lands ? 1u : 0u);
        EXPECT_EQ(run.changes().any, one.changes().any);
        for (int r = 0; r < pc::VideoChanges::trackedRows; ++r) {
            EXPECT_EQ(run.changes().first[r], one.changes().first[r]) << "row " << r;
            EXPECT_EQ(run.changes().last[r], one.changes().last[r]) << "row " << r;
        }
    }
}

// Where a range of marked rows lies after a scroll of whole rows: moved
// with the window, cut where rows leave it, kept outside it.
TEST(VideoBios, rowsAfterAScrollOfWholeRows) {
    struct Case {
        int first, last, top, bottom, lines;
        bool up;
        int wantFirst, wantLast;
    } cases[] = {
        {5, 10, 1, 23, 3, true, 2, 7},      // inside, up
        {5, 10, 1, 23, 3, false, 8, 13},    // inside, down
        {1, 2, 1, 23, 3, true, 0x7FFF, -1},  // every row leaves at the top
        {22, 23, 1, 23, 3, false, 0x7FFF, -1},
        {0, 24, 1, 23, 1, true, 0, 24},     // the rows outside the window stay
        {0, 3, 2, 23, 1, true, 0, 2},       // 0 and 1 above it stay, 2 leaves, 3 moves to 2
        {20, 30, 0, 24, 2, false, 22, 30},  // 25..30 below it stay
        {0x7FFF, -1, 1, 23, 1, true, 0x7FFF, -1},
    };
    for (const Case& c : cases) {
        int first = c.first, last = c.last;
        pc::rowsAfterScroll(first, last, c.top, c.bottom, c.lines, c.up);
        EXPECT_EQ(first, c.wantFirst) << c.first << ".." << c.last;
        EXPECT_EQ(last, c.wantLast) << c.first << ".." << c.last;
    }
}

// The record of changed cells that lets a host show only what changed:
// stores mark their cells (a store of what is there marks nothing), a scroll
// of whole rows takes the marks of the rows it moves along and marks those
// it blanks, any other window is marked throughout, and what the record
// cannot follow marks everything.
TEST(Machine, recordsWhichCellsChangedAndMovesTheMarksWithScrolledRows) {
    ScriptHost h(ScriptConfig{});
    pc::Machine& m = h.machine();
    EXPECT_TRUE(m.changes().all) << "a new machine has shown nothing yet";
    m.clearChanges();
    const pc::VideoChanges& c = m.changes();
    auto span = [&](int row) { return std::pair<int, int>(c.first[row], c.last[row]); };
    auto scroll = [&](std::uint8_t function, int lines, int top, int left, int bottom, int right) {
        pc::Registers r;
        r.ax = pc::word(function, static_cast<std::uint8_t>(lines));
        r.bx = 0x0700;
        r.cx = pc::word(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
        r.dx = pc::word(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
        m.interrupt(0x10, r);
    };

    m.storeWord(0xB800, 2 * 160 + 2 * 10, 0x0720);  // a blank where a blank is
    EXPECT_FALSE(c.rowChanged(2));
    m.storeWord(0xB800, 2 * 160 + 2 * 10, 0x1E41);
    m.storeByte(0xB800, 2 * 160 + 2 * 30 + 1, 0x4F);  // an attribute byte alone
    EXPECT_EQ(span(2), std::pair(10, 30));
    m.storeWord(0xB800, 159, 0x4242);  // an odd offset: the last cell of row 0 and the first of row 1
    EXPECT_EQ(span(0), std::pair(79, 79));
    EXPECT_EQ(span(1), std::pair(0, 0));

    scroll(0x06, 1, 1, 0, 23, 79);  // the view of a 25-row screen up by one
    ASSERT_EQ(c.scrollCount, 1);
    EXPECT_EQ(c.scrolls[0].top, 1);
    EXPECT_EQ(c.scrolls[0].lines, 1);
    EXPECT_TRUE(c.scrolls[0].up);
    EXPECT_EQ(span(1), std::pair(10, 30)) << "row 2's mark went up with its cells";
    EXPECT_FALSE(c.rowChanged(2));
    EXPECT_EQ(span(23), std::pair(0, 79)) << "the row that came in";
    EXPECT_EQ(span(0), std::pair(79, 79)) << "outside the window";
    scroll(0x07, 2, 1, 0, 23, 79);
    EXPECT_EQ(span(3), std::pair(10, 30));
    EXPECT_EQ(span(1), std::pair(0, 79));
    EXPECT_EQ(span(2), std::pair(0, 79));

    m.clearChanges();
    scroll(0x06, 1, 5, 20, 9, 59);  // a box inside the screen
    EXPECT_EQ(c.scrollCount, 0) << "not a scroll of whole rows";
    for (int r = 5; r <= 9; ++r) EXPECT_EQ(span(r), std::pair(20, 59)) << r;
    scroll(0x06, 0, 0, 0, 24, 79);  // blanking the screen
    EXPECT_EQ(c.scrollCount, 0);
    EXPECT_EQ(span(24), std::pair(0, 79));

    m.clearChanges();
    for (int i = 0; i <= pc::VideoChanges::maxScrolls; ++i) scroll(0x06, 1, 1, 0, 23, 79);
    EXPECT_TRUE(c.all) << "more scrolls than the record keeps";
    m.clearChanges();
    pc::Registers mode;
    mode.ax = 0x0003;
    m.interrupt(0x10, mode);
    EXPECT_TRUE(c.all) << "a mode set";
}

// Whatever the reader draws on any adapter and any row count lands inside
// that adapter's video memory.
TEST(Machine, aRunOnAnyAdapterStoresOnlyInsideItsVideoMemory) {
    struct Case {
        pc::Adapter adapter;
        int rows;
    };
    const Case cases[] = {{pc::Adapter::mda, 50}, {pc::Adapter::cga, 50}, {pc::Adapter::ega, 43},
                          {pc::Adapter::mcga, 25}, {pc::Adapter::vga, 50}, {pc::Adapter::vga, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.adapter) << " with " << c.rows << " rows asked");
        ScriptConfig cfg;
        cfg.adapter = c.adapter;
        cfg.rows = c.rows;
        cfg.manuscript = fixtures::numberedLines(348, "pFixture\twith a tab in its title");
        ScriptHost h(cfg);
        std::vector<Key> find = {keys::ch('F')};
        for (Key k : host::typed("line 300")) find.push_back(k);
        find.push_back(keys::enter);
        h.run({{keys::pageDown, keys::end, keys::up, keys::up, keys::pageUp, keys::down, keys::home},
               {keys::f1},
               {keys::esc},
               find,
               {keys::ch('R')},
               {keys::ch('P')},
               {keys::ch('S')},
               {keys::ch('N')},
               {keys::ch('7'), keys::alt(1), keys::alt(0), keys::ctrlPageDown, keys::extended(60)},
               {keys::esc},
               {keys::esc}});
        EXPECT_EQ(h.machine().counters.rejectedStores, 0u);
        EXPECT_GT(h.machine().counters.wordStores + h.machine().counters.byteStores, 0u);
        EXPECT_EQ(fixtures::lineOnRow(h.snapshots()[0], 2), 1);
    }
}

// On a CGA, port 3DAh shows the retraces: bit 0 goes on and off and bit 3
// comes on within a few reads, so that every wait for a retrace ends.
TEST(Machine, theCgaStatusPortShowsBothRetraces) {
    ScriptConfig cfg;
    cfg.adapter = pc::Adapter::cga;
    ScriptHost h(cfg);
    bool horizontalOn = false, horizontalOff = false, vertical = false;
    for (int i = 0; i < 32; ++i) {
        std::uint8_t s = h.machine().inPort(pc::cgaStatusPort);
        (s & 0x01 ? horizontalOn : horizontalOff) = true;
        vertical = vertical || (s & 0x08);
    }
    EXPECT_TRUE(horizontalOn);
    EXPECT_TRUE(horizontalOff);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(h.machine().counters.statusPortReads, 32u);
}

// The keyboard BIOS's ring of 16 words holds 15 keys wherever its head
// stands: the 16th is lost, and the 15 come out in the order they went in,
// across the end of the ring.
TEST(KeyboardBios, theRingHoldsFifteenKeysInOrderThroughTheWrap) {
    struct Quiet {
        void waitForKey() { FAIL() << "waited with keys in the buffer"; }
        void emptyPoll(std::uint32_t) {}
    } outside;
    for (unsigned start = 0; start <= pc::KeyboardBios::ringWords; ++start) {
        SCOPED_TRACE(start);
        pc::KeyboardBios kb;
        pc::Registers r;
        for (unsigned i = 0; i < start; ++i) {  // moves the head on
            kb.push('.', 0x34);
            r.ax = 0x0000;
            kb.call(r, outside);
        }
        for (unsigned i = 0; i < 15; ++i) EXPECT_TRUE(kb.push(static_cast<std::uint8_t>('a' + i), 0x1E));
        ASSERT_TRUE(kb.full());
        EXPECT_FALSE(kb.push('z', 0x2C));
        for (unsigned i = 0; i < 15; ++i) {
            ASSERT_EQ(kb.waiting(), 15 - i);  // else the read below would wait for ever
            r.ax = 0x0000;
            EXPECT_TRUE(kb.call(r, outside));
            EXPECT_EQ(r.ax, pc::word(0x1E, static_cast<std::uint8_t>('a' + i)));
        }
        EXPECT_TRUE(kb.empty());
    }
}

// int 16h: 00h and 10h take the key, 01h and 11h show it and leave it;
// with none, 00h waits until the outside brings one, and 01h sets ZF and
// tells the outside how many polls in a row found none, a count that a
// key ends. Ctrl+Break waiting instead of a key: 00h gives AX = 0 without
// waiting, 01h reports no poll. Any other function changes nothing.
TEST(KeyboardBios, readAndPeekWithAKeyWithNoneAndWithCtrlBreak) {
    struct Outside {
        pc::KeyboardBios& kb;
        int waits = 0;
        std::vector<std::uint32_t> polls;
        void waitForKey() {
            if (++waits == 2) kb.push('k', 0x25);  // the key comes at the second wait
        }
        void emptyPoll(std::uint32_t n) { polls.push_back(n); }
    };
    struct Case {
        const char* name;
        std::uint16_t ax;
        bool key, brk;
        bool took;
        std::uint16_t axAfter;
        bool zf;
        unsigned left;  // keys in the buffer afterwards
        int waits;
        std::vector<std::uint32_t> polls;
        std::uint32_t emptyPolls;  // the count afterwards, 2 before
    };
    constexpr std::uint16_t k = 0x2567;  // 'g', scan 25h
    const Case cases[] = {
        {"00h, a key", 0x0000, true, false, true, k, false, 0, 0, {}, 0},
        {"10h, a key", 0x1000, true, false, true, k, false, 0, 0, {}, 0},
        {"01h, a key", 0x0100, true, false, false, k, false, 1, 0, {}, 0},
        {"11h, a key", 0x1100, true, false, false, k, false, 1, 0, {}, 0},
        {"00h, none", 0x0000, false, false, true, 0x256B, false, 0, 2, {}, 0},
        {"10h, none", 0x1000, false, false, true, 0x256B, false, 0, 2, {}, 0},
        {"01h, none", 0x0100, false, false, false, 0x0100, true, 0, 0, {3}, 3},
        {"11h, none", 0x1100, false, false, false, 0x1100, true, 0, 0, {3}, 3},
        {"00h, Ctrl+Break", 0x0000, false, true, false, 0x0000, false, 0, 0, {}, 2},
        {"01h, Ctrl+Break", 0x0100, false, true, false, 0x0100, true, 0, 0, {}, 2},
        {"02h, a key", 0x0200, true, false, false, 0x0200, false, 1, 0, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::KeyboardBios kb;
        Outside outside{kb, 0, {}};
        pc::Registers r;
        for (int i = 0; i < 2; ++i) {  // two empty polls before: the count goes on from them
            r.ax = 0x0100;
            kb.call(r, outside);
        }
        outside.polls.clear();
        if (c.key) kb.push(pc::lo(k), pc::hi(k));
        if (c.brk) kb.requestBreak();
        r = pc::Registers{c.ax};
        r.flags = c.zf ? 0 : pc::zeroFlag;  // the opposite of what the call must leave
        EXPECT_EQ(kb.call(r, outside), c.took);
        EXPECT_EQ(r.ax, c.axAfter);
        if (c.ax == 0x0100 || c.ax == 0x1100) {
            EXPECT_EQ((r.flags & pc::zeroFlag) != 0, c.zf);
        }
        EXPECT_EQ(kb.waiting(), c.left);
        EXPECT_EQ(outside.waits, c.waits);
        EXPECT_EQ(outside.polls, c.polls);
        EXPECT_EQ(kb.emptyPolls(), c.emptyPolls);
        EXPECT_EQ(kb.takeBreak(), c.brk);
        EXPECT_FALSE(kb.takeBreak());
    }
}

// The script host's keyboard is the PC's: a batch of more keys than the
// buffer's 15 loses the rest, unless it is paced, as a paste into the
// terminal goes in as the reader reads it.
TEST(KeyboardBios, aBatchOfMoreThanFifteenKeysLosesTheRestUnlessPaced) {
    ScriptConfig cfg;
    cfg.manuscript = fixtures::numberedLines(348);
    std::vector<Key> downs(20, keys::down);
    ScriptHost lost(cfg);
    lost.run(std::vector<host::Batch>{{downs}});
    EXPECT_EQ(lost.snapshots().back().state->lineNo, 23 + 15);
    ScriptHost paced(cfg);
    paced.run(std::vector<host::Batch>{host::paced(downs)});
    EXPECT_EQ(paced.snapshots().back().state->lineNo, 23 + 20);
}

// "LPT1" names the printer device in any case, with or without one colon,
// and nothing else does.
TEST(DosFiles, theNamesOfThePrinterDevice) {
    for (const char* name : {"LPT1", "lpt1", "Lpt1", "LPT1:", "lPt1:"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pc::isPrinterName(reinterpret_cast<const std::uint8_t*>(name), static_cast<std::uint8_t>(std::strlen(name))));
    }
    for (const char* name : {"LPT", "LPT2", "LPT1::", "LPT1 ", " LPT1", "LPT1.TXT", "LPTI", "PRN", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pc::isPrinterName(reinterpret_cast<const std::uint8_t*>(name), static_cast<std::uint8_t>(std::strlen(name))));
    }
}

namespace {

// The devices of a file table in a test: a disk with files and a folder by
// name, and a printer, each of which can be told to fail; every call counted.
struct TestDevices {
    std::map<std::string, pc::FileKind> names{{"old.txt", pc::FileKind::file}, {"dir", pc::FileKind::directory}};
    std::map<std::int32_t, std::string> written;  // the files made, by the disk's number
    bool createFails = false, writeFails = false, closeFails = false;
    bool printerOpenFails = false, printerWriteFails = false, printerCloseFails = false;
    std::string printed;
    int calls = 0, printJobs = 0;

    static std::string nameOf(const std::uint8_t* name, std::uint8_t length) {
        return std::string(reinterpret_cast<const char*>(name), length);
    }
    pc::FileKind diskKind(const std::uint8_t* name, std::uint8_t length) {
        ++calls;
        auto at = names.find(nameOf(name, length));
        return at == names.end() ? pc::FileKind::none : at->second;
    }
    std::int32_t diskCreate(const std::uint8_t* name, std::uint8_t length) {
        ++calls;
        if (createFails || length == 0) return -1;
        names[nameOf(name, length)] = pc::FileKind::file;
        auto number = static_cast<std::int32_t>(written.size()) + 10;
        written[number] = "";
        return number;
    }
    bool diskWrite(std::int32_t file, const std::uint8_t* bytes, std::uint16_t count) {
        ++calls;
        if (writeFails) return false;
        written.at(file).append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
    bool diskClose(std::int32_t) { return ++calls, !closeFails; }
    bool printerOpen() { return ++calls, ++printJobs, !printerOpenFails; }
    bool printerWrite(const std::uint8_t* bytes, std::uint16_t count) {
        ++calls;
        if (printerWriteFails) return false;
        printed.append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
    bool printerClose() { return ++calls, !printerCloseFails; }
};

const std::uint8_t* bytesOf(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }
std::uint8_t lengthOf(const char* s) { return static_cast<std::uint8_t>(std::strlen(s)); }

}  // namespace

// Eight handles: the ninth open or create finds none, and a handle closed,
// whatever its close gave, is the next one given out.
TEST(DosFiles, eightHandlesAndAClosedOneIsFreeAgain) {
    pc::DosFiles files;
    TestDevices d;
    d.closeFails = true;
    int handles[8];
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(i % 2 ? files.open(bytesOf("old.txt"), 7, handles[i], d) : files.create(bytesOf("new.txt"), 7, handles[i], d), 0);
        EXPECT_EQ(handles[i], i);
    }
    EXPECT_EQ(files.openCount(), 8);
    int h = -1;
    EXPECT_EQ(files.open(bytesOf("LPT1"), 4, h, d), pc::dosTooManyFiles);
    EXPECT_EQ(files.create(bytesOf("LPT1"), 4, h, d), pc::dosTooManyFiles);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(d.printJobs, 0);
    EXPECT_EQ(files.close(4, d), pc::dosDiskFull);
    EXPECT_EQ(files.close(4, d), pc::dosInvalidHandle);
    EXPECT_EQ(files.open(bytesOf("old.txt"), 7, h, d), 0);
    EXPECT_EQ(h, 4);
}

// Each way an open, a create, a write or a close goes wrong gives DOS's
// code for it; a write of no bytes, and an open of the printer to read,
// reach no device. A failed open or create leaves the handle as it was.
TEST(DosFiles, eachFaultGivesItsDosErrorCode) {
    struct Case {
        const char* name;
        const char* file;      // opened (or created, when `create`) first
        bool create;
        void (*fault)(TestDevices&);
        std::uint16_t opened;  // what the open or create gave
        std::uint16_t wrote;   // then a write of "ab" (or none: count 0)
        std::uint16_t closed;  // then its close
        std::uint16_t count = 2;
    };
    auto none = [](TestDevices&) {};
    const Case cases[] = {
        {"open: a file not on the disk", "new.txt", false, none, pc::dosFileNotFound, pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"open: no name", "", false, none, pc::dosFileNotFound, pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"open: a directory", "dir", false, none, pc::dosAccessDenied, pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"open: a file, then a write", "old.txt", false, none, 0, pc::dosAccessDenied, 0},
        {"open: the printer, then a write", "lpt1:", false, none, 0, pc::dosAccessDenied, 0},
        {"create: refused by the disk", "new.txt", true, [](TestDevices& d) { d.createFails = true; }, pc::dosPathNotFound,
         pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"create: no name", "", true, none, pc::dosPathNotFound, pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"create: the printer refuses the job", "LPT1", true, [](TestDevices& d) { d.printerOpenFails = true; },
         pc::dosWriteFault, pc::dosInvalidHandle, pc::dosInvalidHandle},
        {"create: a file, all well", "new.txt", true, none, 0, 0, 0},
        {"create: the disk full", "new.txt", true, [](TestDevices& d) { d.writeFails = true; }, 0, pc::dosDiskFull, 0},
        {"create: the close fails", "new.txt", true, [](TestDevices& d) { d.closeFails = true; }, 0, 0, pc::dosDiskFull},
        {"create: the printer, all well", "LPT1", true, none, 0, 0, 0},
        {"create: the printer fails a write", "LPT1", true, [](TestDevices& d) { d.printerWriteFails = true; }, 0,
         pc::dosWriteFault, 0},
        {"create: the printer fails the close", "LPT1", true, [](TestDevices& d) { d.printerCloseFails = true; }, 0, 0,
         pc::dosWriteFault},
        {"create: a file, no bytes written", "new.txt", true, [](TestDevices& d) { d.writeFails = true; }, 0, 0, 0, 0},
        {"create: the printer, no bytes written", "LPT1", true, [](TestDevices& d) { d.printerWriteFails = true; }, 0, 0, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::DosFiles files;
        TestDevices d;
        c.fault(d);
        int h = 99;
        std::uint16_t opened = c.create ? files.create(bytesOf(c.file), lengthOf(c.file), h, d)
                                        : files.open(bytesOf(c.file), lengthOf(c.file), h, d);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(h, opened == 0 ? 0 : 99);
        int callsBeforeWrite = d.calls;
        EXPECT_EQ(files.write(h == 99 ? 0 : h, bytesOf("ab"), c.count, d), c.wrote);
        if (c.count == 0) {
            EXPECT_EQ(d.calls, callsBeforeWrite);
        }
        EXPECT_EQ(files.close(h == 99 ? 0 : h, d), c.closed);
        EXPECT_EQ(files.openCount(), 0);
        bool printerRead = !c.create && pc::isPrinterName(bytesOf(c.file), lengthOf(c.file));
        if (printerRead) {
            EXPECT_EQ(d.calls, 0);
        }
    }
    // Handles outside the table, and one never opened.
    pc::DosFiles files;
    TestDevices d;
    for (int h : {-1, 0, 7, 8}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(files.write(h, bytesOf("ab"), 2, d), pc::dosInvalidHandle);
        EXPECT_EQ(files.close(h, d), pc::dosInvalidHandle);
    }
    EXPECT_EQ(d.calls, 0);
}

// What a created file and a print job were sent reaches the disk's file
// and the printer, and a job is open exactly while one of them is.
TEST(DosFiles, writesReachTheirDeviceAndJobsAreOpenUntilClosed) {
    pc::DosFiles files;
    TestDevices d;
    int reading = -1, file = -1, job = -1;
    ASSERT_EQ(files.open(bytesOf("old.txt"), 7, reading, d), 0);
    EXPECT_FALSE(files.jobOpen());
    ASSERT_EQ(files.create(bytesOf("new.txt"), 7, file, d), 0);
    ASSERT_EQ(files.create(bytesOf("Lpt1"), 4, job, d), 0);
    EXPECT_EQ(files.write(file, bytesOf("to the file"), 11, d), 0);
    EXPECT_EQ(files.write(job, bytesOf("to the printer"), 14, d), 0);
    EXPECT_EQ(d.written.at(10), "to the file");
    EXPECT_EQ(d.printed, "to the printer");
    EXPECT_EQ(d.printJobs, 1);
    EXPECT_EQ(files.close(file, d), 0);
    EXPECT_TRUE(files.jobOpen());
    EXPECT_EQ(files.close(job, d), 0);
    EXPECT_FALSE(files.jobOpen());
    EXPECT_EQ(files.openCount(), 1);
}

// Ctrl+Break, noticed at the next key read or console write, empties the
// keyboard buffer, writes ^C and a line end and ends the program, without
// the viewer's shutdown: the screen stays as it was, but blinking and the
// cursor in its normal shape come back for the prompt, as after Esc.
TEST(Break, ctrlBreakEndsTheProgramWithoutTheShutdown) {
    ScriptConfig cfg;
    cfg.manuscript = fixtures::numberedLines(348);
    ScriptHost h(cfg);
    h.run({{keys::pageDown}, {keys::down, keys::ctrlBreak}});
    EXPECT_TRUE(h.halted());
    EXPECT_EQ(h.exitCode(), v::breakExitCode);
    ASSERT_GE(h.output().size(), 4u);
    EXPECT_EQ(h.output().substr(h.output().size() - 4), "^C\r\n");
    EXPECT_EQ(h.machine().keysWaiting(), 0u);
    EXPECT_EQ(h.snapshots().back().state->lineNo, 45);  // the Down before the break is dropped
    EXPECT_TRUE(h.machine().blinkEnabled());
    EXPECT_TRUE(h.machine().cursorVisible());
    EXPECT_EQ(h.machine().cursorStart(), 6);
    EXPECT_EQ(h.machine().cursorEnd(), 7);

    // A break that comes in while the reader polls for a key is noticed at
    // the next key read, before the reader waits again.
    ScriptHost p(cfg);
    p.run(std::vector<host::Batch>{host::Batch{{keys::ctrlBreak}, 1}});
    EXPECT_TRUE(p.halted());
    EXPECT_EQ(p.exitCode(), v::breakExitCode);
    EXPECT_EQ(p.snapshots().back().state->lineNo, 23);

    ScriptHost w(ScriptConfig{});
    w.call([&] {
        w.machine().pushKey('x', 0x2D);
        w.machine().requestBreak();
        v::writeString(v::standardOutput, "text");
    });
    EXPECT_TRUE(w.halted());
    EXPECT_EQ(w.exitCode(), v::breakExitCode);
    EXPECT_EQ(w.output(), "^C\r\n");
    EXPECT_EQ(w.machine().keysWaiting(), 0u);
}

// Every byte but 0 has a glyph of its own, and the glyph leads back to it;
// the ASCII stand-ins follow the shapes (corners +, blocks #, Greek letters
// their Latin look-alike).
TEST(CodePage437, glyphsAndStandIns) {
    for (int b = 1; b < 256; ++b) {
        std::optional<std::uint8_t> back = pc::unicodeToCp437(pc::cp437ToUnicode(static_cast<std::uint8_t>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
    EXPECT_FALSE(pc::unicodeToCp437(0x2603).has_value());
    struct Case {
        std::uint8_t byte;
        char standIn;
    };
    const Case cases[] = {{'A', 'A'}, {0x00, ' '}, {0x80, 'C'}, {0xB3, '|'}, {0xBF, '+'}, {0xC0, '+'}, {0xC4, '-'},
                          {0xD9, '+'}, {0xDA, '+'}, {0xDB, '#'}, {0xDF, '#'}, {0xE0, 'a'}, {0xE1, 'B'}, {0xF6, '/'},
                          {0xFD, '2'}, {0xFE, '#'}, {0xFF, ' '}};
    for (const Case& c : cases) EXPECT_EQ(pc::cp437ToAscii(c.byte), c.standIn) << int(c.byte);
}
