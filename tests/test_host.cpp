// The terminal host's parts that need no terminal: settings, key decoding,
// the look of a cell, and the printer behind LPT1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/printer.hpp"
#include "host/terminal.hpp"

namespace {

using Kind = host::TermKey::Kind;

// Pairs what the decoder consumed with what it made of it, so a test can check both. A `used` of 0
// means the bytes so far are an unfinished sequence and more must come.
struct Decoded {
    std::size_t used;
    host::TermKey key;
};

// Runs one `decodeKey` call with UTF-8 input on. `final` tells the decoder that no more bytes will
// follow, so it must settle for a key instead of waiting; tests of partial input pass false.
Decoded decode(std::string_view bytes, bool final = true) {
    host::TermKey k;
    std::size_t used = host::decodeKey(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), final,
                                       true, k);
    return {used, k};
}

// ---------------------------------------------------------------------------
// Keys

struct KeyCase {
    const char* what;
    // Built from a literal, so the view ends at the first zero byte and no case here can contain
    // one.
    std::string_view bytes;
    // A key without a character has 0 in `character` and is told by its scan code, as Up is 0 and
    // 72. Characters that reach the decoder as UTF-8 are the reverse: e acute is 0x82 with scan 0.
    std::uint8_t character, scan;
};

TEST(TerminalKeys, sequencesGiveTheBiosCodesOfTheirKeys) {
    // The number after the semicolon is the modifier: 2 is Shift, 3 Alt and 5 Ctrl, so F10 (`21~`,
    // scan 68) becomes 93 with `21;2~`, 113 with `21;3~` and 103 with `21;5~`. Literals such as
    // "\x1b" "d" are split because a hex escape takes every hex digit that follows, and d would
    // become part of it; "\x1bq" needs no split.
    const KeyCase cases[] = {
        {"Up", "\x1b[A", 0, 72}, {"Up, application mode", "\x1bOA", 0, 72}, {"Down", "\x1b[B", 0, 80},
        {"Left", "\x1b[D", 0, 75}, {"Right", "\x1b[C", 0, 77},
        {"PgUp", "\x1b[5~", 0, 73}, {"PgDn", "\x1b[6~", 0, 81},
        {"Home", "\x1b[H", 0, 71}, {"Home, tmux", "\x1b[1~", 0, 71}, {"Home, rxvt", "\x1b[7~", 0, 71},
        {"End", "\x1b[F", 0, 79}, {"End, tmux", "\x1b[4~", 0, 79}, {"End, application mode", "\x1bOF", 0, 79},
        {"Ins", "\x1b[2~", 0, 82}, {"Del", "\x1b[3~", 0, 83},
        {"F1", "\x1bOP", 0, 59}, {"F1, putty", "\x1b[11~", 0, 59}, {"F1, Linux console", "\x1b[[A", 0, 59},
        {"F4", "\x1bOS", 0, 62}, {"F5", "\x1b[15~", 0, 63}, {"F10", "\x1b[21~", 0, 68},
        {"Shift+F1", "\x1b[1;2P", 0, 84}, {"Shift+F3", "\x1b[1;2R", 0, 86}, {"Shift+F10", "\x1b[21;2~", 0, 93},
        {"Ctrl+F1", "\x1b[1;5P", 0, 94}, {"Ctrl+F9", "\x1b[20;5~", 0, 102}, {"Ctrl+F10", "\x1b[21;5~", 0, 103},
        {"Alt+F1", "\x1b[1;3P", 0, 104}, {"Alt+F10", "\x1b[21;3~", 0, 113},
        {"Ctrl+PgUp", "\x1b[5;5~", 0, 132}, {"Ctrl+PgDn", "\x1b[6;5~", 0, 118},
        {"Ctrl+Home", "\x1b[1;5H", 0, 119}, {"Ctrl+End", "\x1b[1;5F", 0, 117}, {"Ctrl+Left", "\x1b[1;5D", 0, 115},
        {"Shift+Up as Up", "\x1b[1;2A", 0, 72},
        {"Alt+D", "\x1b" "d", 0, 32}, {"Alt+Shift+D", "\x1b" "D", 0, 32}, {"Alt+Q", "\x1bq", 0, 16},
        {"Alt+M", "\x1bm", 0, 50},
        {"Alt+1", "\x1b" "1", 0, 120}, {"Alt+9", "\x1b" "9", 0, 128}, {"Alt+0", "\x1b" "0", 0, 129},
        {"Alt+1, CSI u", "\x1b[49;3u", 0, 120}, {"Alt+1, modifyOtherKeys", "\x1b[27;3;49~", 0, 120},
        {"Enter", "\r", 13, 28}, {"Enter as LF", "\n", 13, 28}, {"Backspace as DEL", "\x7f", 8, 14},
        {"Backspace", "\b", 8, 14}, {"Tab", "\t", 9, 15},
        {"a", "a", 'a', 30}, {"Shift+A", "A", 'A', 30}, {"space", " ", ' ', 57}, {"digit 1", "1", '1', 2},
        {"0", "0", '0', 11}, {"~", "~", '~', 41}, {"Ctrl+F", "\x06", 6, 33},
        {"e acute as its PC byte", "\xc3\xa9", 0x82, 0}, {"pound sign", "\xc2\xa3", 0x9C, 0},
        {"box drawing", "\xe2\x95\x90", 0xCD, 0},
        {"wheel up, SGR report", "\x1b[<64;10;5M", 0, 72}, {"wheel down, SGR report", "\x1b[<65;10;5M", 0, 80},
        {"wheel up, X10 report", "\x1b[M`!!", 0, 72}, {"wheel down, X10 report", "\x1b[Ma!!", 0, 80},
    };
    for (const KeyCase& c : cases) {
        Decoded d = decode(c.bytes);
        // The whole sequence must be consumed. A decoder that knew the key but stopped early would
        // leave the tail to be read as typed characters.
        EXPECT_EQ(d.used, c.bytes.size()) << c.what;
        EXPECT_EQ(d.key.kind, Kind::key) << c.what;
        EXPECT_EQ(d.key.character, c.character) << c.what;
        EXPECT_EQ(d.key.scan, c.scan) << c.what;
    }
}

TEST(TerminalKeys, controlKeysAndUnknownInput) {
    EXPECT_EQ(decode("\x03").key.kind, Kind::ctrlBreak);
    EXPECT_EQ(decode("\x1a").key.kind, Kind::suspend);
    // Input without a PC key must still be consumed in full and give `none`; if it used 0 bytes,
    // the caller would wait on it, and if it used too few, the rest would turn up as keys.
    const char* ignored[] = {"\x1b[<0;10;5M", "\x1b[99~", "\xe2\x82\xac" /* euro: no PC byte */, "\x1b[<0;1;1m",
                             "\x80" /* a stray continuation byte */};
    for (const char* bytes : ignored) {
        Decoded d = decode(bytes);
        // The message starts at the second byte, which keeps a raw Esc out of the test output.
        EXPECT_EQ(d.used, std::strlen(bytes)) << bytes + 1;
        EXPECT_EQ(d.key.kind, Kind::none) << bytes + 1;
    }
}

TEST(TerminalKeys, aSequenceCutShortWaitsThenALoneEscIsEsc) {
    // Each entry is a proper prefix of something longer: a CSI or SS3 sequence, a mouse report, or
    // a two- or three-byte UTF-8 character.
    for (std::string_view start : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<64;1", "\x1b[M`", "\xc3", "\xe2\x95"}) {
        EXPECT_EQ(decode(start, false).used, 0u) << start.size();
    }
    Decoded esc = decode("\x1b", true);
    EXPECT_EQ(esc.used, 1u);
    EXPECT_EQ(esc.key.character, 27);
    EXPECT_EQ(esc.key.scan, 1);
    // Past the wait, an unfinished sequence gives Esc and leaves the rest.
    Decoded cut = decode("\x1b[1;5", true);
    // Of the five bytes only the Esc is taken; the four of `[1;5` stay in the buffer for later
    // calls.
    EXPECT_EQ(cut.used, 1u);
    EXPECT_EQ(cut.key.character, 27);
    // Esc twice is two Escs; a key right after a sequence is left for the next call.
    EXPECT_EQ(decode("\x1b\x1b", false).used, 1u);
    // Four bytes go in and three are used, so the x is neither lost nor merged into Up.
    EXPECT_EQ(decode("\x1b[Ax", false).used, 3u);
}

TEST(TerminalKeys, withoutUtf8AHighByteIsLatin1) {
    host::TermKey k;
    const std::uint8_t eAcute = 0xE9;
    // `final` is false here, yet the byte is taken at once: Latin-1 has no sequences to wait for.
    // In UTF-8, 0xE9 would open a three-byte character.
    EXPECT_EQ(host::decodeKey(&eAcute, 1, false, false, k), 1u);
    EXPECT_EQ(k.character, 0x82);
}

// ---------------------------------------------------------------------------
// Cells

TEST(TerminalCells, glyphsOfTheControlRangeBoxesAndBlocks) {
    const std::pair<std::uint8_t, char32_t> cases[] = {
        {0, U' '},      {1, U'\u263A'},   {3, U'\u2665'},   {24, U'\u2191'},  {25, U'\u2193'},  {127, U'\u2302'},
        {176, U'\u2591'}, {177, U'\u2592'}, {178, U'\u2593'}, {219, U'\u2588'}, {220, U'\u2584'}, {221, U'\u258C'},
        {222, U'\u2590'}, {223, U'\u2580'}, {249, U'\u2219'}, {205, U'\u2550'}, {201, U'\u2554'}, {'A', U'A'},
    };
    // The cast makes a failure print the code as a number; a `uint8_t` would be streamed as a
    // character.
    for (auto [byte, glyph] : cases) EXPECT_EQ(host::glyphOf(byte), glyph) << int(byte);
}

struct LookCase {
    const char* what;
    std::uint8_t attr;
    // On `mda` the attribute does not name two colours: 0x01 gives underlined grey, 7 on 0, and
    // 0x70 gives 0 on 7.
    pc::Adapter adapter;
    // Decides what bit 7 means on a colour adapter: blinking when true, a bright background when
    // false.
    bool blink;
    int colours;
    host::CellLook look;
};

// The PC keeps blue in bit 0 and red in bit 2, the terminal the other way round, so those two bits
// swap and the bright bit stays. For 0x1E the foreground 14 is bright plus 6, which becomes 8 + 3
// = 11, and the background 1 becomes 4. With eight colours, 11 cannot be shown and turns into 3
// with bold.
TEST(TerminalCells, attributesShowInTerminalColours) {
    using pc::Adapter;
    // Terminal colours: 0 black, 1 red, 4 blue, 3 yellow/brown, 7 grey, +8 bright.
    const LookCase cases[] = {
        {"yellow on blue: red and blue swap places", 0x1E, Adapter::vga, false, 16, {11, 4, false, false, false}},
        {"black on red", 0x40, Adapter::vga, false, 16, {0, 1, false, false, false}},
        {"bright background while blinking is off", 0x9F, Adapter::vga, false, 16, {15, 12, false, false, false}},
        {"bit 7 blinks while blinking is on", 0x9F, Adapter::vga, true, 16, {15, 4, false, true, false}},
        {"cyan on dark grey", 0x83, Adapter::cga, false, 16, {6, 8, false, false, false}},
        {"eight colours: a bright foreground is bold", 0x1E, Adapter::vga, false, 8, {3, 4, true, false, false}},
        {"eight colours: a bright background loses its brightness", 0x9F, Adapter::vga, false, 8, {7, 4, true, false, false}},
        {"no colours: a light background is reverse video", 0x70, Adapter::vga, false, 0, {0, 7, false, false, false}},
        {"MDA normal", 0x07, Adapter::mda, true, 16, {7, 0, false, false, false}},
        {"MDA intense", 0x0F, Adapter::mda, true, 16, {15, 0, false, false, false}},
        {"MDA intense with eight colours", 0x0F, Adapter::mda, true, 8, {7, 0, true, false, false}},
        {"MDA reverse", 0x70, Adapter::mda, true, 16, {0, 7, false, false, false}},
        {"MDA underline", 0x01, Adapter::mda, true, 16, {7, 0, false, false, true}},
        {"MDA invisible", 0x00, Adapter::mda, true, 16, {0, 0, false, false, false}},
        {"MDA blinking", 0x87, Adapter::mda, true, 16, {7, 0, false, true, false}},
    };
    for (const LookCase& c : cases) {
        host::CellLook l = host::lookOf(c.attr, c.adapter, c.blink, c.colours);
        EXPECT_EQ(l.fg, c.look.fg) << c.what;
        EXPECT_EQ(l.bg, c.look.bg) << c.what;
        EXPECT_EQ(l.bold, c.look.bold) << c.what;
        EXPECT_EQ(l.blink, c.look.blink) << c.what;
        EXPECT_EQ(l.underline, c.look.underline) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Settings

TEST(TerminalSettings, valuesAndDefaults) {
    // The arguments are the adapter, the rows and the printer, in that order; null stands for a
    // setting that was not given. Rows of 0 mean no fixed number, which leaves the choice to the
    // terminal's height.
    host::SettingsResult none = host::parseSettings(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none.error.empty());
    EXPECT_EQ(none.settings.adapter, pc::Adapter::vga);
    EXPECT_EQ(none.settings.rows, 0);
    EXPECT_FALSE(none.settings.printerSet);

    const std::pair<const char*, pc::Adapter> adapters[] = {
        {"mda", pc::Adapter::mda}, {"cga", pc::Adapter::cga}, {"ega", pc::Adapter::ega},
        {"mcga", pc::Adapter::mcga}, {"VGA", pc::Adapter::vga}};
    for (auto [name, adapter] : adapters) EXPECT_EQ(host::parseSettings(name, nullptr, nullptr).settings.adapter, adapter);

    // 25 and 100 are both ends of the accepted range, so a check that left out either limit would
    // fail here.
    EXPECT_EQ(host::parseSettings(nullptr, "25", nullptr).settings.rows, 25);
    EXPECT_EQ(host::parseSettings(nullptr, "100", nullptr).settings.rows, 100);
    EXPECT_EQ(host::parseSettings(nullptr, "", nullptr).settings.rows, 0);

    host::SettingsResult pipe = host::parseSettings(nullptr, nullptr, "|lp -o raw");
    EXPECT_TRUE(pipe.settings.printerSet);
    EXPECT_EQ(pipe.settings.printer, "|lp -o raw");
    EXPECT_FALSE(host::parseSettings(nullptr, nullptr, "").settings.printerSet);
}

TEST(TerminalSettings, aBadValueNamesTheSettingAndItsValues) {
    struct Bad {
        const char *adapter, *rows, *printer;
        // Fragments that the error must contain: the setting at fault and the values it takes. The
        // rest of the wording is free to change.
        const char *names, *values;
    };
    const Bad cases[] = {
        {"xga", nullptr, nullptr, "FOLIO_ADAPTER", "mda, cga, ega, mcga, vga"},
        {"", "24", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "101", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "50x", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "-30", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, "lots", nullptr, "FOLIO_ROWS", "25 to 100"},
        {nullptr, nullptr, "| ", "FOLIO_PRINTER", "|command"},
    };
    for (const Bad& b : cases) {
        std::string error = host::parseSettings(b.adapter, b.rows, b.printer).error;
        EXPECT_NE(error.find(b.names), std::string::npos) << error;
        EXPECT_NE(error.find(b.values), std::string::npos) << error;
        // The message has to stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(TerminalSettings, rowsFollowTheAdapterAndTheTerminal) {
    host::TerminalSettings vga;
    EXPECT_EQ(host::screenRowsFor(vga, 50), 50);
    // A terminal taller than 100 rows is cut to the same limit that the rows setting has.
    EXPECT_EQ(host::screenRowsFor(vga, 120), 100);
    vga.rows = 43;
    EXPECT_EQ(host::screenRowsFor(vga, 60), 43);
    // These two adapters stay at 25 rows, whatever the setting (50) or the terminal (60) would
    // allow.
    for (pc::Adapter a : {pc::Adapter::mda, pc::Adapter::cga}) {
        host::TerminalSettings s;
        s.adapter = a;
        s.rows = 50;
        EXPECT_EQ(host::screenRowsFor(s, 60), 25);
    }
}

// ---------------------------------------------------------------------------
// Printer

bool writeText(host::Printer& p, std::string_view text) {
    return host::printerWrite(p, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(TerminalPrinter, aFileGetsEachJobAppended) {
    fixtures::ScratchDir dir("printer-file");
    host::Printer p = host::makePrinter(dir.file("paper.prn").c_str());
    EXPECT_EQ(host::printerStatus(p), host::printerReady);
    // The same printer is opened twice. An open that truncated the file would leave only the
    // second job in it.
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
    // The seven bytes would fit in an output buffer, so the write itself has to push them to the
    // device to learn that it failed.
    EXPECT_FALSE(writeText(full, "no room"));
    host::printerClose(full);
}

TEST(TerminalPrinter, aCommandGetsTheJobOnItsInput) {
    fixtures::ScratchDir dir("printer-pipe");
    // The leading bar makes the rest a shell command; the single quotes keep a path with blanks in
    // one piece.
    std::string setting = "|cat > '" + dir.file("piped.prn") + "'";
    host::Printer p = host::makePrinter(setting.c_str());
    EXPECT_EQ(host::printerStatus(p), host::printerReady);
    ASSERT_TRUE(host::printerOpen(p));
    EXPECT_TRUE(writeText(p, "through the pipe\r\n"));
    // Close has to wait until the command has ended, or the read below could find the file still
    // incomplete.
    EXPECT_TRUE(host::printerClose(p));
    EXPECT_EQ(dir.read("piped.prn"), "through the pipe\r\n");
}

TEST(TerminalPrinter, aFailingCommandFailsTheJob) {
    for (const char* setting : {"|exit 3", "|folio-no-such-command-here"}) {
        host::Printer p = host::makePrinter(setting);
        // Opening succeeds even for an unknown command, because the failure shows only when the
        // command ends.
        ASSERT_TRUE(host::printerOpen(p)) << setting;
        // The result is left unchecked: the command may or may not be gone by now, so the write
        // can go either way.
        writeText(p, "lost");
        EXPECT_FALSE(host::printerClose(p)) << setting;
    }
    // A command that stops reading: the bytes cannot go, and the program lives on.
    host::Printer p = host::makePrinter("|exec 0<&-; sleep 0.2");
    ASSERT_TRUE(host::printerOpen(p));
    // More than a Linux pipe holds by default (65536 bytes), so the write cannot succeed by
    // leaving everything in the pipe, even if it starts before the command closes its input.
    std::string lots(200000, 'x');
    EXPECT_FALSE(writeText(p, lots));
    // The sleep ends normally, so the false here comes from the failed write and not from the
    // command's exit status.
    EXPECT_FALSE(host::printerClose(p));
}

// With no printer, each call must report failure by its result, including a write and a close that
// follow a refused open.
TEST(TerminalPrinter, noPrinterAttached) {
    host::Printer p = host::makePrinter(nullptr);
    EXPECT_EQ(host::printerStatus(p), host::printerAbsent);
    EXPECT_FALSE(host::printerOpen(p));
    EXPECT_FALSE(writeText(p, "x"));
    EXPECT_FALSE(host::printerClose(p));
}

}  // namespace
