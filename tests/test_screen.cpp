// The screen layer: direct video output, the cursor, the display set-up with
// its colour schemes and the command-line number, and the shutdown on Esc.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "pc/machine.hpp"
#include "reader/reader.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

using host::ScriptConfig;
using host::ScriptHost;
using viewer::String;
namespace keys = host::keys;
using fixtures::startViewer;

namespace {

const char* const smallManuscript = "pScreen test\rFirst line\rSecond line\rThird line\r";

ScriptConfig configFor(pc::Adapter adapter, int rows = 25) {
    ScriptConfig cfg;
    cfg.adapter = adapter;
    cfg.rows = rows;
    cfg.manuscript = smallManuscript;
    return cfg;
}

// The video layer alone, on a machine that has only booted its run time.
void startVideoOnly(ScriptHost& h) {
    h.call([] {
        screen::initDirectVideo();
        screen::initCursor();
    });
}

String bytes(const std::string& s) {
    String out;
    for (char c : s) out.append(static_cast<std::uint8_t>(c));
    return out;
}

std::uint8_t videoByte(ScriptHost& h, std::size_t offset) { return h.machine().videoMemory()[offset]; }

const char* adapterName(pc::Adapter a) {
    switch (a) {
        case pc::Adapter::mda: return "mda";
        case pc::Adapter::cga: return "cga";
        case pc::Adapter::ega: return "ega";
        case pc::Adapter::mcga: return "mcga";
        case pc::Adapter::vga: return "vga";
    }
    return "?";
}

}  // namespace

TEST(DirectVideo, attrOfComposesForegroundAndBackground) {
    struct Case {
        std::uint8_t fg, bg, attr;
    } cases[] = {
        {15, 1, 0x1F},
        {0, 7, 0x70},
        {7, 8, 0x87},   // background 8..15 sets bit 7
        {0, 16, 0x00},  // background bits above bit 3 are lost
        {17, 0, 0x11},  // foreground bits above bit 3 spill into the background
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen::attrOf(c.fg, c.bg), c.attr) << int(c.fg) << " on " << int(c.bg);
    }
}

TEST(DirectVideo, writeAtPutsCellsAtTheirOffsetsWithoutClipping) {
    struct Case {
        int rows;
        std::uint8_t column, row;
        const char* text;
        std::size_t firstOffset;  // where the first character lands
    } cases[] = {
        {25, 1, 1, "A", 0},
        {25, 80, 1, "B", 79 * 2},
        {25, 1, 25, "C", 24 * 160},
        {25, 80, 25, "D", 24 * 160 + 79 * 2},
        {50, 80, 50, "E", 49 * 160 + 79 * 2},
        {50, 1, 50, "F", 49 * 160},
        {25, 79, 3, "xyz", 2 * 160 + 78 * 2},  // z runs on to column 1 of row 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, column " << int(c.column) << ", row " << int(c.row));
        ScriptHost h(configFor(pc::Adapter::vga, c.rows));
        startVideoOnly(h);
        h.call([&] { screen::writeAt(c.column, c.row, 0x1E, c.text); });
        std::string text = c.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(videoByte(h, c.firstOffset + 2 * i), static_cast<std::uint8_t>(text[i]));
            EXPECT_EQ(videoByte(h, c.firstOffset + 2 * i + 1), 0x1E);
        }
        EXPECT_EQ(h.machine().counters.wordStores, text.size());
        EXPECT_EQ(h.machine().counters.rejectedStores, 0u);
    }
    ScriptHost h(configFor(pc::Adapter::vga));
    startVideoOnly(h);
    h.call([] { screen::writeAt(79, 3, 0x07, "xyz"); });
    EXPECT_EQ(h.charAt(79, 3), 'x');
    EXPECT_EQ(h.charAt(80, 3), 'y');
    EXPECT_EQ(h.charAt(1, 4), 'z');
}

// A string in one attribute, or a fill of one cell, reaches the PC in one
// call where no retrace wait is owed; on a CGA every cell waits and is
// stored on its own. A fill stores what writeAt stores for repeatChar.
TEST(DirectVideo, aRunOfCellsIsOneCallUnlessEachCellWaits) {
    for (pc::Adapter a : {pc::Adapter::mda, pc::Adapter::cga, pc::Adapter::ega, pc::Adapter::vga}) {
        SCOPED_TRACE(static_cast<int>(a));
        ScriptHost h(configFor(a));
        startVideoOnly(h);
        pc::Counters before = h.machine().counters;
        h.call([] {
            screen::writeAt(3, 4, 0x1E, "a run");
            screen::fillAt(8, 4, 0x4F, 0xB0, 7);
            screen::writeAt(3, 5, 0x4F, screen::repeatChar(0xB0, 7));
        });
        const pc::Counters& after = h.machine().counters;
        EXPECT_EQ(after.wordStores - before.wordStores, 19u);
        EXPECT_EQ(after.wordRuns - before.wordRuns, a == pc::Adapter::cga ? 0u : 3u);
        EXPECT_EQ(after.interruptsDisabled - before.interruptsDisabled, a == pc::Adapter::cga ? 19u : 0u);
        EXPECT_EQ(h.row(4).substr(2, 5), "a run");
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(h.charAt(8 + i, 4), 0xB0);
            EXPECT_EQ(h.attrAt(8 + i, 4), 0x4F);
            EXPECT_EQ(h.charAt(3 + i, 5), 0xB0);
            EXPECT_EQ(h.attrAt(3 + i, 5), 0x4F);
        }
        EXPECT_EQ(h.charAt(15, 4), ' ');
    }
}

TEST(DirectVideo, emptyStringWritesNothingAndReadsNoPort) {
    ScriptHost h(configFor(pc::Adapter::cga));
    startVideoOnly(h);
    ASSERT_TRUE(screen::snowCheck);
    pc::Counters before = h.machine().counters;
    h.call([] {
        screen::writeAt(5, 5, 0x4F, "");
        screen::writeCharsAt(5, 5, "");
        screen::fillAttrAt(5, 5, 0x4F, 0);
    });
    const pc::Counters& after = h.machine().counters;
    EXPECT_EQ(after.wordStores, before.wordStores);
    EXPECT_EQ(after.byteStores, before.byteStores);
    EXPECT_EQ(after.statusPortReads, before.statusPortReads);
    EXPECT_EQ(after.interruptsDisabled, before.interruptsDisabled);
}

TEST(DirectVideo, charactersOnlyAndAttributesOnlyLeaveTheOtherByte) {
    ScriptHost h(configFor(pc::Adapter::vga));
    startVideoOnly(h);
    h.call([] {
        screen::writeAt(10, 7, 0x1F, "abcd");
        screen::writeCharsAt(11, 7, "XY");
        screen::fillAttrAt(12, 7, 0x4E, 2);
    });
    EXPECT_EQ(h.row(7).substr(9, 4), "aXYd");
    const std::uint8_t attrs[] = {0x1F, 0x1F, 0x4E, 0x4E};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(h.attrAt(10 + i, 7), attrs[i]) << "column " << 10 + i;
    EXPECT_EQ(h.attrAt(14, 7), 0x07);
}

TEST(DirectVideo, repeatCharAndUpperCaseCopy) {
    String spaces = screen::repeatChar(' ', 80);
    EXPECT_EQ(spaces.length(), 80);
    for (unsigned i = 1; i <= 80; ++i) EXPECT_EQ(spaces.at(i), ' ');
    EXPECT_TRUE(screen::repeatChar('x', 0).empty());
    EXPECT_EQ(screen::repeatChar(178, 255).length(), 255);
    EXPECT_EQ(screen::repeatChar(178, 255).at(255), 178);

    struct Case {
        std::string in, out;
    } cases[] = {
        {"a{z", "A{Z"},
        {"", ""},
        {"`azAZ@", "`AZAZ@"},                      // 60h and the letters' neighbours
        {"\x7B\x7F\x80\x81\x84\xA0\xFF", "\x7B\x7F\x80\x81\x84\xA0\xFF"},  // code page 437 letters stay
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const Case& c : cases) EXPECT_TRUE(screen::upperCaseCopy(bytes(c.in)) == bytes(c.out)) << c.in;
    // Every byte outside 61h..7Ah is copied as it is.
    for (unsigned b = 1; b <= 255; ++b) {
        String one;
        one.append(static_cast<std::uint8_t>(b));
        std::uint8_t expected = b >= 0x61 && b <= 0x7A ? static_cast<std::uint8_t>(b - 0x20) : static_cast<std::uint8_t>(b);
        EXPECT_EQ(screen::upperCaseCopy(one).at(1), expected) << b;
    }
}

// What each adapter gets: its segment, whether every cell waits for a
// retrace (port 3DAh read, interrupts off around the store), its class,
// the blink switch after the set-up, and its cursor shapes.
TEST(DirectVideo, eachAdapterGetsItsSegmentWaitsClassAndCursor) {
    struct Case {
        pc::Adapter adapter;
        std::uint16_t segment;
        bool waits;
        std::uint8_t adapterClass;
        bool blinkAfterSetup;
        std::uint8_t onStart, onEnd;
    } cases[] = {
        {pc::Adapter::mda, 0xB000, false, 1, true, 12, 13},
        {pc::Adapter::cga, 0xB800, true, 2, false, 6, 7},
        {pc::Adapter::ega, 0xB800, false, 3, false, 6, 7},
        {pc::Adapter::mcga, 0xB800, false, 3, false, 6, 7},
        {pc::Adapter::vga, 0xB800, false, 3, false, 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(adapterName(c.adapter));
        ScriptHost h(configFor(c.adapter));
        startViewer(h);
        pc::Machine& m = h.machine();
        EXPECT_EQ(screen::videoSegment, c.segment);
        EXPECT_EQ(screen::isColourAdapter(), c.segment == 0xB800);
        EXPECT_EQ(screen::display.adapterClass, c.adapterClass);
        EXPECT_EQ(m.blinkEnabled(), c.blinkAfterSetup);
        EXPECT_EQ(screen::display.screenRows, 25);
        // The set-up leaves the cursor hidden.
        EXPECT_EQ(m.cursorStart(), 14);
        EXPECT_EQ(m.cursorEnd(), 0);
        EXPECT_FALSE(m.cursorVisible());

        pc::Counters before = m.counters;
        h.call([] {
            screen::writeAt(1, 10, 0x07, "abc");
            screen::writeCharsAt(1, 11, "def");
            screen::fillAttrAt(1, 12, 0x70, 3);
        });
        const pc::Counters& after = m.counters;
        EXPECT_EQ(after.rejectedStores, 0u);  // every store reached the adapter's segment
        EXPECT_EQ(after.wordStores - before.wordStores, 3u);
        EXPECT_EQ(after.byteStores - before.byteStores, 6u);
        std::uint64_t perCell = c.waits ? 1 : 0;
        EXPECT_EQ(after.interruptsDisabled - before.interruptsDisabled, 9 * perCell);
        EXPECT_EQ(after.interruptsEnabled - before.interruptsEnabled, 9 * perCell);
        EXPECT_EQ(after.storesWithInterruptsOff - before.storesWithInterruptsOff, 9 * perCell);
        if (c.waits) {
            EXPECT_GE(after.statusPortReads - before.statusPortReads, 9u);
        } else {
            EXPECT_EQ(after.statusPortReads, before.statusPortReads);
        }
        EXPECT_TRUE(m.interruptsOn());
        EXPECT_EQ(h.row(10).substr(0, 3), "abc");
        EXPECT_EQ(h.row(11).substr(0, 3), "def");
        EXPECT_EQ(h.attrAt(2, 12), 0x70);

        h.call([] { screen::cursorOn(); });
        EXPECT_EQ(m.cursorStart(), c.onStart);
        EXPECT_EQ(m.cursorEnd(), c.onEnd);
        EXPECT_TRUE(m.cursorVisible());
        h.call([] { screen::cursorOff(); });
        EXPECT_EQ(m.cursorStart(), 14);
        EXPECT_EQ(m.cursorEnd(), 0);

        // readCursor: 1-based position from the screen's corner, scan lines
        // with bits 4-7 dropped (bit 5 hides the cursor on the 6845).
        screen::CursorInfo home{}, moved{};
        h.call([&] {
            screen::setCursorShape(static_cast<std::uint8_t>(0x20 | c.onStart), static_cast<std::uint8_t>(0xF0 | c.onEnd));
            screen::cursorGoto(1, 1);
            home = screen::readCursor();
            screen::cursorGoto(10, 5);
            moved = screen::readCursor();
        });
        EXPECT_FALSE(m.cursorVisible());
        EXPECT_EQ(home.column, 1);
        EXPECT_EQ(home.row, 1);
        EXPECT_EQ(home.startLine, c.onStart);
        EXPECT_EQ(home.endLine, c.onEnd);
        EXPECT_EQ(moved.column, 10);
        EXPECT_EQ(moved.row, 5);
        EXPECT_EQ(m.cursorColumn(), 9);
        EXPECT_EQ(m.cursorRow(), 4);
        EXPECT_EQ(screen::cursorColumn(), 10);
        EXPECT_EQ(screen::cursorRow(), 5);
    }
}

// The emulated CGA drives port 3DAh through a fixed cycle of 16 readings
// (bit 0 on in the horizontal retraces, bits 0 and 3 in the vertical one).
// Six cells take one whole cycle when each wait follows the rule: watch
// for the vertical retrace, let a running horizontal one end, then store
// as the next one begins: 3 + 4 + 3 + 3 + 1 + 2 readings.
TEST(DirectVideo, cgaWaitStoresAsARetraceBegins) {
    ScriptHost h(configFor(pc::Adapter::cga));
    startVideoOnly(h);
    ASSERT_EQ(h.machine().counters.statusPortReads, 0u);
    h.call([] { screen::writeAt(1, 1, 0x07, "snowy!"); });
    EXPECT_EQ(h.machine().counters.statusPortReads, 16u);
    EXPECT_EQ(h.machine().counters.storesWithInterruptsOff, 6u);

    // Two readings on, the next one falls inside a running horizontal
    // retrace (1, 1): the wait lets it end (0) and stores as the next
    // begins (0, 1), five readings in all, instead of storing late in the
    // running one.
    h.machine().inPort(pc::cgaStatusPort);
    h.machine().inPort(pc::cgaStatusPort);
    h.call([] { screen::writeAt(1, 2, 0x07, "x"); });
    EXPECT_EQ(h.machine().counters.statusPortReads, 16u + 2u + 5u);
}

TEST(DisplaySetup, commandLineChoosesTheScheme) {
    struct Case {
        pc::Adapter adapter;
        const char* commandLine;
        std::uint8_t normal, highlight, bar;
    } cases[] = {
        {pc::Adapter::vga, "", 0x07, 0x0C, 0x40},  // the colour default
        {pc::Adapter::cga, "", 0x07, 0x0C, 0x40},
        {pc::Adapter::mda, "", 0x07, 0x0E, 0x70},  // scheme 0 on monochrome
        {pc::Adapter::vga, "0", 0x07, 0x0E, 0x70},
        {pc::Adapter::vga, "18", 0x6E, 0x6F, 0x40},
        {pc::Adapter::mda, "18", 0x6E, 0x6F, 0x40},  // applied on monochrome all the same
        {pc::Adapter::vga, "+7", 0x0E, 0x0F, 0x1F},
        {pc::Adapter::vga, "-0", 0x07, 0x0E, 0x70},
        {pc::Adapter::vga, "$12", 0x6E, 0x6F, 0x40},
        {pc::Adapter::vga, "15", 0x9F, 0x9E, 0x70},
        {pc::Adapter::vga, "3 4", 0x07, 0x0C, 0x40},   // two parameters: ignored
        {pc::Adapter::mda, "19 x", 0x07, 0x0E, 0x70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << adapterName(c.adapter) << " \"" << c.commandLine << "\"");
        ScriptConfig cfg = configFor(c.adapter);
        cfg.commandLine = c.commandLine;
        ScriptHost h(cfg);
        startViewer(h);
        EXPECT_FALSE(h.halted());
        EXPECT_EQ(h.output(), "  23");  // only the line number of the status row
        EXPECT_EQ(screen::display.normalAttr, c.normal);
        EXPECT_EQ(screen::display.highlightAttr, c.highlight);
        EXPECT_EQ(screen::display.barAttr, c.bar);
        EXPECT_EQ(h.attrAt(1, 1), c.bar);     // the title row
        EXPECT_EQ(h.attrAt(1, 2), c.normal);  // the first line
    }
}

TEST(DisplaySetup, badColourNumberPrintsTheRangeAndEnds) {
    const char* const rejected[] = {"19", "-1", "7x", "65538", "$13", "$", "+", "99999999999"};
    for (const char* arg : rejected) {
        SCOPED_TRACE(arg);
        ScriptConfig cfg = configFor(pc::Adapter::vga);
        cfg.commandLine = arg;
        ScriptHost h(cfg);
        h.run({{keys::esc}});
        EXPECT_TRUE(h.halted());
        EXPECT_EQ(h.exitCode(), 0);
        EXPECT_EQ(h.output(), "\r\nValid colours 0..18\r\n");
        // The program ended inside the set-up: nothing was drawn and no key
        // was read; the bright backgrounds it had switched on are off again
        // and the cursor has its normal shape, as after Esc.
        ASSERT_EQ(h.snapshots().size(), 1u);
        EXPECT_EQ(h.row(1).find("Screen test"), std::string::npos);
        EXPECT_TRUE(h.machine().blinkEnabled());
        EXPECT_TRUE(h.machine().cursorVisible());
        EXPECT_EQ(h.machine().cursorStart(), 6);
        EXPECT_EQ(h.machine().cursorEnd(), 7);
    }
}

TEST(DisplaySetup, escRestoresTheScreenAndEnds) {
    struct Case {
        pc::Adapter adapter;
        int rows;
        std::uint8_t startAttr;     // what the screen held before the program
        std::uint8_t blankAttr;     // the start-up attribute: bit 7 cleared
        std::uint8_t onStart, onEnd;
    } cases[] = {
        {pc::Adapter::vga, 25, 0x17, 0x17, 6, 7},
        {pc::Adapter::vga, 50, 0x9E, 0x1E, 6, 7},
        {pc::Adapter::ega, 43, 0x07, 0x07, 6, 7},
        {pc::Adapter::cga, 25, 0x1F, 0x1F, 6, 7},
        {pc::Adapter::mda, 25, 0x70, 0x70, 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << adapterName(c.adapter) << ", " << c.rows << " rows");
        ScriptConfig cfg = configFor(c.adapter, c.rows);
        cfg.startAttr = c.startAttr;
        ScriptHost h(cfg);
        h.run({{keys::esc}});
        ASSERT_EQ(h.snapshots().size(), 2u);
        const host::Snapshot& before = h.snapshots()[0];
        const host::Snapshot& after = h.snapshots()[1];
        EXPECT_EQ(before.row(2).substr(0, 10), "First line");
        EXPECT_FALSE(before.cursorVisible);
        EXPECT_EQ(screen::display.screenRows, c.rows);

        EXPECT_TRUE(h.halted());
        EXPECT_EQ(h.exitCode(), 0);
        EXPECT_EQ(h.output().find("Valid"), std::string::npos);
        int wrong = 0;
        for (int row = 1; row <= c.rows; ++row) {
            for (int column = 1; column <= 80; ++column) {
                if (after.charAt(column, row) != ' ' || after.attrAt(column, row) != c.blankAttr) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "cells not blank in the start-up attribute";
        EXPECT_EQ(after.cursorColumn, 1);
        EXPECT_EQ(after.cursorRow, 1);
        EXPECT_TRUE(after.cursorVisible);
        EXPECT_EQ(h.machine().cursorStart(), c.onStart);
        EXPECT_EQ(h.machine().cursorEnd(), c.onEnd);
        EXPECT_TRUE(after.blink);
        EXPECT_EQ(viewer::drawAttr, c.blankAttr);
    }
}
