// The terminal host's parts that need no terminal: settings, key decoding,
// the look of a cell, the screen writer (checked against a small terminal
// of the tests' own), and the printer behind LPT1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/disk.hpp"
#include "host/printer.hpp"
#include "host/terminal.hpp"
#include "host/terminal_screen.hpp"
#include "host/script.hpp"
#include "pc/machine.hpp"
#include "vt_terminal.hpp"

namespace {

using Kind = host::TermKey::Kind;

struct Decoded {
    std::size_t used;
    host::TermKey key;
};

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
    std::string_view bytes;
    std::uint8_t character, scan;
};

TEST(TerminalKeys, sequencesGiveTheBiosCodesOfTheirKeys) {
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
        EXPECT_EQ(d.used, c.bytes.size()) << c.what;
        EXPECT_EQ(d.key.kind, Kind::key) << c.what;
        EXPECT_EQ(d.key.character, c.character) << c.what;
        EXPECT_EQ(d.key.scan, c.scan) << c.what;
    }
}

TEST(TerminalKeys, controlKeysAndUnknownInput) {
    EXPECT_EQ(decode("\x03").key.kind, Kind::ctrlBreak);
    EXPECT_EQ(decode("\x1a").key.kind, Kind::suspend);
    const char* ignored[] = {"\x1b[<0;10;5M", "\x1b[99~", "\xe2\x82\xac" /* euro: no PC byte */, "\x1b[<0;1;1m",
                             "\x80" /* a stray continuation byte */};
    for (const char* bytes : ignored) {
        Decoded d = decode(bytes);
        EXPECT_EQ(d.used, std::strlen(bytes)) << bytes + 1;
        EXPECT_EQ(d.key.kind, Kind::none) << bytes + 1;
    }
}

TEST(TerminalKeys, aSequenceCutShortWaitsThenALoneEscIsEsc) {
    for (std::string_view start : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<64;1", "\x1b[M`", "\xc3", "\xe2\x95"}) {
        EXPECT_EQ(decode(start, false).used, 0u) << start.size();
    }
    Decoded esc = decode("\x1b", true);
    EXPECT_EQ(esc.used, 1u);
    EXPECT_EQ(esc.key.character, 27);
    EXPECT_EQ(esc.key.scan, 1);
    // Past the wait, an unfinished sequence gives Esc and leaves the rest.
    Decoded cut = decode("\x1b[1;5", true);
    EXPECT_EQ(cut.used, 1u);
    EXPECT_EQ(cut.key.character, 27);
    // Esc twice is two Escs; a key right after a sequence is left for the next call.
    EXPECT_EQ(decode("\x1b\x1b", false).used, 1u);
    EXPECT_EQ(decode("\x1b[Ax", false).used, 3u);
}

TEST(TerminalKeys, withoutUtf8AHighByteIsLatin1) {
    host::TermKey k;
    const std::uint8_t eAcute = 0xE9;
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
    for (auto [byte, glyph] : cases) EXPECT_EQ(host::glyphOf(byte), glyph) << int(byte);
}

struct LookCase {
    const char* what;
    std::uint8_t attr;
    pc::Adapter adapter;
    bool blink;
    int colours;
    host::CellLook look;
};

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
// The screen writer

constexpr int vtRows = 25, vtColumns = 80;

struct Wanted {
    char32_t glyph = U' ';
    host::CellLook look;
};
using Frame = std::vector<Wanted>;  // vtRows x vtColumns

::testing::AssertionResult showsCell(const vt::Cell& got, const Wanted& w, int colours) {
    if (vt::shows(got, w.glyph, w.look, colours)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows U+" << std::hex << int(got.glyph) << std::dec << " fg " << got.fg
                                         << " bg " << got.bg << " reverse " << got.reverse << " underline "
                                         << got.underline << " bold " << got.bold << "; wanted U+" << std::hex
                                         << int(w.glyph) << std::dec << " fg " << w.look.fg << " bg " << w.look.bg
                                         << " underline " << w.look.underline << " bold " << w.look.bold;
}

// A writer, the small terminal it writes to, and the frame last wanted.
// Whether the terminal knows every code it was sent and shows in each cell
// what wantedAt(row, column) gives. Where writing the last cell would
// scroll the screen, it is left alone.
template <typename WantedAt>
::testing::AssertionResult showsEveryCell(const vt::Terminal& term, const host::TermCodes& codes, WantedAt wantedAt) {
    if (!term.unknownCodes().empty())
        return ::testing::AssertionFailure() << "codes the terminal does not know: " << term.unknownCodes();
    bool cornerLeft = codes.autoWrap && !codes.wrapGlitch && codes.wrapOff.empty();
    for (int r = 0; r < vtRows; ++r)
        for (int c = 0; c < vtColumns; ++c) {
            if (cornerLeft && r == vtRows - 1 && c == vtColumns - 1) continue;
            auto shown = showsCell(term.at(r, c), wantedAt(r, c), codes.colours);
            if (!shown) return shown << " at row " << r << " column " << c;
        }
    return ::testing::AssertionSuccess();
}

// What the writer has made since the last call, taken from it and fed to
// the terminal.
std::string deliver(host::TermScreen& screen, vt::Terminal& term) {
    std::string out = screen.output();
    screen.output().clear();
    term.feed(out);
    return out;
}

struct WriterRig {
    host::TermCodes codes;
    std::unique_ptr<host::TermScreen> screen;
    std::unique_ptr<vt::Terminal> term;
    host::CellLook blank{7, 0};
    Frame frame = Frame(vtRows * vtColumns);

    WriterRig(const char* type, bool wrapGlitch = true, bool noWrapOff = false) {
        if (host::loadTermCodes(type, codes) != host::TermLoad::ok) return;
        codes.wrapGlitch = codes.wrapGlitch && wrapGlitch;
        if (noWrapOff) codes.wrapOff.clear();
        screen = std::make_unique<host::TermScreen>(codes, true);
        term = std::make_unique<vt::Terminal>(vtRows, vtColumns, codes.backColourErase, codes.wrapGlitch);
        if (codes.colours == 0) blank = {7, 0};
        screen->resize(vtRows, vtColumns, vtRows, vtColumns);
        screen->enter();
        screen->clear(blank);
        for (Wanted& w : frame) w = {U' ', blank};
    }
    bool loaded() const { return screen != nullptr; }
    Wanted& at(int row, int column) { return frame[static_cast<std::size_t>(row * vtColumns + column)]; }

    // Hands the frame to the writer, updates, and gives the bytes sent.
    std::string send(bool cursor = false, int row = 0, int column = 0) {
        for (int r = 0; r < vtRows; ++r)
            for (int c = 0; c < vtColumns; ++c) screen->want(r, c, at(r, c).glyph, at(r, c).look);
        screen->wantCursor(cursor, row, column, true);
        screen->update();
        return deliver(*screen, *term);
    }

    ::testing::AssertionResult showsFrame() {
        return showsEveryCell(*term, codes, [&](int r, int c) { return at(r, c); });
    }
};

// Looks a reader's screen could have: text, emphasis, a bar, reverse, and
// with some chance underline or blinking.
host::CellLook randomLook(std::mt19937& rng, int colours) {
    static const host::CellLook colour[] = {
        {7, 0}, {9, 0}, {0, 1}, {15, 4}, {11, 4}, {0, 7}, {7, 0, true}, {7, 0, false, true}, {7, 0, false, false, true},
    };
    static const host::CellLook mono[] = {{7, 0}, {0, 7}, {7, 0, true}, {7, 0, false, false, true}, {7, 0, false, true}};
    if (colours == 0) return mono[rng() % std::size(mono)];
    host::CellLook l = colour[rng() % std::size(colour)];
    if (colours == 8) {
        l.bold = l.bold || l.fg >= 8;
        l.fg &= 7;
        l.bg &= 7;
    }
    return l;
}

// A row of text: an indent, words in a few looks, a blank end in one look;
// now and then a row filled to the last column.
void randomRow(WriterRig& rig, std::mt19937& rng, int row) {
    static const char32_t glyphs[] = {U'a', U'b', U'e', U'o', U'.', U'\u2191', U'\u2550', U'\u2592', U'5'};
    int colours = rig.codes.colours;
    host::CellLook base = randomLook(rng, colours);
    int indent = static_cast<int>(rng() % 8);
    int length = rng() % 5 == 0 ? vtColumns : static_cast<int>(rng() % vtColumns);
    host::CellLook look = base;
    for (int c = 0; c < vtColumns; ++c) {
        if (rng() % 12 == 0) look = rng() % 2 ? randomLook(rng, colours) : base;
        bool text = c >= indent && c < length && rng() % 6 != 0;
        rig.at(row, c) = {text ? glyphs[rng() % std::size(glyphs)] : U' ', c < length ? look : base};
    }
}

// Shifts the frame's rows top..bottom by one and asks the writer to scroll.
void scrollFrame(WriterRig& rig, int top, int bottom, bool up) {
    auto rowAt = [&](int r) { return rig.frame.begin() + r * vtColumns; };
    if (up) std::copy(rowAt(top + 1), rowAt(bottom + 1), rowAt(top));
    else std::copy_backward(rowAt(top), rowAt(bottom), rowAt(bottom + 1));
    rig.screen->scroll(top, bottom, 1, up);
}

struct WriterCase {
    const char* type;
    bool wrapGlitch, noWrapOff;
};

// Random screens, row changes and scrolls in several kinds of terminal:
// after every update the terminal shows exactly the wanted screen, and the
// cursor where it was wanted.
TEST(TerminalWriter, everyUpdateLeavesTheTerminalShowingTheWantedScreen) {
    const WriterCase cases[] = {
        {"xterm-256color", true, false},  // 16 colours, background erase, combined colour codes
        {"screen", true, false},          // 8 colours, erasing leaves the terminal's own colours
        {"tmux-256color", true, false},   // erasing in the background set, not said by its entry
        {"vt100", true, false},           // no colours: reverse video; no column or row addressing
        {"ansi", true, false},            // no scroll region, colour codes one by one
        {"xterm-256color", false, false}, // writing the last column wraps at once: margins off
        {"xterm-256color", false, true},  // ... and cannot be switched off: the corner is left alone
    };
    for (const WriterCase& wc : cases) {
        WriterRig rig(wc.type, wc.wrapGlitch, wc.noWrapOff);
        ASSERT_TRUE(rig.loaded()) << wc.type << " is not in the terminfo database";
        std::mt19937 rng(20261222);
        for (int frame = 0; frame < 120; ++frame) {
            int what = static_cast<int>(rng() % 4);
            if (what == 0) {
                for (int r = 0; r < vtRows; ++r) randomRow(rig, rng, r);
            } else if (what == 1) {
                randomRow(rig, rng, static_cast<int>(rng() % vtRows));
            } else {
                bool up = what == 2;
                scrollFrame(rig, 1, vtRows - 2, up);
                randomRow(rig, rng, up ? vtRows - 2 : 1);
                randomRow(rig, rng, vtRows - 1);
            }
            bool cursor = rng() % 3 == 0;
            int row = static_cast<int>(rng() % vtRows), column = static_cast<int>(rng() % vtColumns);
            rig.send(cursor, row, column);
            std::string context = std::string(wc.type) + (wc.wrapGlitch ? "" : " without xenl") +
                                  (wc.noWrapOff ? " or rmam" : "") + ", frame " + std::to_string(frame);
            ASSERT_TRUE(rig.showsFrame()) << context;
            if (!rig.codes.hideCursor.empty()) {
                ASSERT_EQ(rig.term->cursorVisible(), cursor) << context;
            }
            if (cursor) {
                ASSERT_EQ(rig.term->row(), row) << context;
                ASSERT_EQ(rig.term->column(), column) << context;
            }
        }
    }
}

TEST(TerminalWriter, onlyWhatChangedIsSent) {
    WriterRig rig("xterm-256color");
    ASSERT_TRUE(rig.loaded());
    std::mt19937 rng(7);
    for (int r = 0; r < vtRows; ++r) randomRow(rig, rng, r);
    rig.send();
    EXPECT_EQ(rig.send(), "") << "nothing changed";

    // One cell: a move and the character, in the colours already set or one change.
    rig.at(10, 40) = {U'x', rig.at(10, 40).look};
    EXPECT_LE(rig.send().size(), 8u + 12u);
    EXPECT_TRUE(rig.showsFrame());

    // A one-line scroll of the view: the rows that moved are not sent again.
    for (int r = 1; r < vtRows - 1; ++r)
        for (int c = 0; c < vtColumns; ++c) rig.at(r, c) = {U'a' + static_cast<char32_t>(r % 20), {7, 0}};
    rig.send();
    scrollFrame(rig, 1, vtRows - 2, true);
    for (int c = 0; c < vtColumns; ++c) rig.at(vtRows - 2, c) = {c < 10 ? U'z' : U' ', {7, 0}};
    std::string out = rig.send();
    EXPECT_TRUE(rig.showsFrame());
    EXPECT_LE(out.size(), 40u) << "more than a scroll and one short row: " << out.size() << " bytes";

    // A long row replaced by a short one: its blank end is erased in one go.
    for (int c = 0; c < vtColumns; ++c) rig.at(5, c) = {c < 70 ? U'w' : U' ', {7, 0}};
    rig.send();
    for (int c = 10; c < 70; ++c) rig.at(5, c) = {U' ', {7, 0}};
    out = rig.send();
    EXPECT_TRUE(rig.showsFrame());
    EXPECT_NE(out.find("\033[K"), std::string::npos);
    EXPECT_LE(out.size(), 12u) << out.size() << " bytes";
}

TEST(TerminalWriter, whatATerminalTypeCanDo) {
    host::TermCodes codes;
    EXPECT_EQ(host::loadTermCodes("folio-no-such-terminal", codes), host::TermLoad::unknown);
    EXPECT_EQ(host::loadTermCodes("dumb", codes), host::TermLoad::unable);
    ASSERT_EQ(host::loadTermCodes("xterm-256color", codes), host::TermLoad::ok);
    EXPECT_EQ(codes.colours, 16);
    EXPECT_TRUE(codes.combinedSgr);
    EXPECT_EQ(codes.foregroundParam[9], "91");
    EXPECT_EQ(codes.backgroundParam[4], "44");
    EXPECT_TRUE(codes.backColourErase);
    ASSERT_EQ(host::loadTermCodes("tmux-256color", codes), host::TermLoad::ok);
    EXPECT_TRUE(codes.backColourErase) << "tmux erases in the background set, though its entry does not say so";
    ASSERT_EQ(host::loadTermCodes("screen", codes), host::TermLoad::ok);
    EXPECT_FALSE(codes.backColourErase) << "GNU screen erases in its own background";
    ASSERT_EQ(host::loadTermCodes("vt100", codes), host::TermLoad::ok);
    EXPECT_EQ(codes.colours, 0);
    EXPECT_EQ(codes.eraseLineEnd, "\033[K") << "the delay written into the entry is left out";
}

TEST(TerminalWriter, leavingPutsBackWhatWasChanged) {
    WriterRig rig("xterm-256color", false);
    ASSERT_TRUE(rig.loaded());
    std::string leave = rig.screen->leaveCodes();
    for (const char* part : {"\033[?1049l", "\033[?25h", "\033[1;25r", "\033[m", "\033[?7h"})
        EXPECT_NE(leave.find(part), std::string::npos) << "missing: " << part;
}

// A machine, a screen writer of one terminal type fed only the PC's record
// of changes, and the small terminal it writes to.
struct FrameRig {
    host::ScriptHost pcHost{host::ScriptConfig{}};
    pc::Machine& m = pcHost.machine();
    host::TermCodes codes;
    std::unique_ptr<host::TermScreen> screen;
    std::unique_ptr<vt::Terminal> term;
    char32_t glyphs[256] = {};
    bool blink = true;

    explicit FrameRig(const char* type) {
        if (host::loadTermCodes(type, codes) != host::TermLoad::ok) return;
        for (int b = 0; b < 256; ++b) glyphs[b] = host::glyphOf(static_cast<std::uint8_t>(b));
        screen = std::make_unique<host::TermScreen>(codes, true);
        term = std::make_unique<vt::Terminal>(vtRows, vtColumns, codes.backColourErase, codes.wrapGlitch);
        screen->resize(vtRows, vtColumns, vtRows, vtColumns);
        screen->enter();
        present(true);
    }
    bool loaded() const { return screen != nullptr; }

    // One frame, as the terminal host shows it: new looks after the blink
    // switch changed, then only what the record says changed.
    std::string present(bool whole = false) {
        if (whole || blink != m.blinkEnabled()) {
            blink = m.blinkEnabled();
            host::setVideoLooks(*screen, glyphs, m.adapter(), blink, codes.colours);
            whole = true;
        }
        if (whole) screen->clear(host::lookOf(0x07, m.adapter(), blink, codes.colours));
        host::presentChanges(m, *screen, whole);
        return deliver(*screen, *term);
    }

    ::testing::AssertionResult showsVideoMemory() {
        return showsEveryCell(*term, codes, [&](int r, int c) {
            return Wanted{host::glyphOf(m.cellChar(c + 1, r + 1)),
                          host::lookOf(m.cellAttr(c + 1, r + 1), m.adapter(), m.blinkEnabled(), codes.colours)};
        });
    }

    void biosScroll(bool up, int lines, int top, int left, int bottom, int right, std::uint8_t attr) {
        pc::Registers r;
        r.ax = pc::word(up ? 0x06 : 0x07, static_cast<std::uint8_t>(lines));
        r.bx = pc::word(attr, 0);
        r.cx = pc::word(static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(left));
        r.dx = pc::word(static_cast<std::uint8_t>(bottom), static_cast<std::uint8_t>(right));
        m.interrupt(0x10, r);
    }
    void store(int row, int column, std::uint8_t ch, std::uint8_t attr) {
        m.storeWord(0xB800, static_cast<std::uint16_t>(pc::cellOffset(column, row)), pc::word(attr, ch));
    }
};

// Stores, scrolls of whole rows and of boxes, several of them between two
// frames, and a change of the blink switch, in several kinds of terminal:
// shown from the PC's record of changes alone, the terminal always ends up
// showing exactly what video memory holds.
TEST(TerminalWriter, theRecordOfChangesAloneKeepsTheTerminalRight) {
    for (const char* type : {"xterm-256color", "screen", "vt100", "ansi"}) {
        FrameRig rig(type);
        ASSERT_TRUE(rig.loaded()) << type;
        std::mt19937 rng(15);
        const std::uint8_t attrs[] = {0x07, 0x0C, 0x40, 0x1E, 0x70, 0x87, 0x01};
        const std::uint8_t chars[] = {' ', 'a', 'Q', 0xB0, 0xCD, 0x18, 0x00, '.'};
        for (int frame = 0; frame < 150; ++frame) {
            for (int op = static_cast<int>(rng() % 6); op >= 0; --op) {
                int what = static_cast<int>(rng() % 10);
                if (what < 6) {
                    int row = static_cast<int>(rng() % vtRows), column = static_cast<int>(rng() % vtColumns);
                    std::uint8_t attr = attrs[rng() % std::size(attrs)];
                    for (int n = static_cast<int>(rng() % 30); n >= 0 && column < vtColumns; --n, ++column)
                        rig.store(row, column, chars[rng() % std::size(chars)], attr);
                } else if (what < 9) {
                    bool box = rng() % 4 == 0;
                    int top = static_cast<int>(rng() % 6), bottom = vtRows - 1 - static_cast<int>(rng() % 6);
                    int lines = 1 + static_cast<int>(rng() % 5);
                    rig.biosScroll(rng() % 2 == 0, lines, top, box ? 10 : 0, bottom, box ? 69 : 79,
                                   attrs[rng() % std::size(attrs)]);
                } else {
                    pc::Registers r;
                    r.ax = 0x1003;
                    r.bx = rng() % 2;
                    rig.m.interrupt(0x10, r);
                }
            }
            rig.present();
            ASSERT_TRUE(rig.showsVideoMemory()) << type << ", frame " << frame;
        }
        EXPECT_EQ(rig.present(), "") << type << ": nothing changed, nothing sent";
    }
}

// The view redrawn a few rows further on, as the last page clamped to the
// end or a jump a few lines on draws it: the rows the terminal has are
// scrolled into place, and only the rows that come in are sent.
TEST(TerminalWriter, aFrameMovedByAFewRowsGoesOutAsAScroll) {
    for (const char* type : {"xterm-256color", "screen"}) {
        for (int shift : {3, -5, 12}) {
            FrameRig rig(type);
            ASSERT_TRUE(rig.loaded()) << type;
            auto drawView = [&](int firstLine) {
                for (int r = 1; r < vtRows - 1; ++r) {
                    int line = firstLine + r;
                    for (int c = 0; c < vtColumns; ++c) {
                        bool text = c < 20 + line % 50;
                        rig.store(r, c, text ? static_cast<std::uint8_t>('a' + (line * 7 + c) % 26) : ' ', 0x07);
                    }
                }
            };
            drawView(100);
            for (int c = 0; c < vtColumns; ++c) rig.store(0, c, 'T', 0x40);
            rig.present();
            drawView(100 + shift);
            std::string out = rig.present();
            ASSERT_TRUE(rig.showsVideoMemory()) << type << " by " << shift;
            int incoming = std::abs(shift), textPerRow = 20 + 50;
            EXPECT_LT(static_cast<int>(out.size()), incoming * (textPerRow + 12) + 40)
                << type << " by " << shift << ": " << out.size() << " bytes";
        }
    }
}

// ---------------------------------------------------------------------------
// Settings

TEST(TerminalSettings, valuesAndDefaults) {
    host::SettingsResult none = host::parseSettings(nullptr, nullptr, nullptr);
    EXPECT_TRUE(none.error.empty());
    EXPECT_EQ(none.settings.adapter, pc::Adapter::vga);
    EXPECT_EQ(none.settings.rows, 0);
    EXPECT_FALSE(none.settings.printerSet);

    const std::pair<const char*, pc::Adapter> adapters[] = {
        {"mda", pc::Adapter::mda}, {"cga", pc::Adapter::cga}, {"ega", pc::Adapter::ega},
        {"mcga", pc::Adapter::mcga}, {"VGA", pc::Adapter::vga}};
    for (auto [name, adapter] : adapters) EXPECT_EQ(host::parseSettings(name, nullptr, nullptr).settings.adapter, adapter);

    EXPECT_EQ(host::parseSettings(nullptr, "25", nullptr).settings.rows, 25);
    EXPECT_EQ(host::parseSettings(nullptr, "100", nullptr).settings.rows, 100);
    EXPECT_EQ(host::parseSettings(nullptr, "", nullptr).settings.rows, 0);

    host::SettingsResult pipe = host::parseSettings(nullptr, nullptr, "|lp -o raw");
    EXPECT_TRUE(pipe.settings.printerSet);
    EXPECT_EQ(pipe.settings.printer, "|lp -o raw");
    EXPECT_FALSE(host::parseSettings(nullptr, nullptr, "").settings.printerSet);
}

// NO_COLOR set and not empty chooses the monochrome adapter, shown without
// colour codes; an adapter named in FOLIO_ADAPTER wins, and an empty
// NO_COLOR is no setting.
TEST(TerminalSettings, noColorIsTheMonochromeAdapterUnlessOneIsNamed) {
    struct Case {
        const char *adapter, *noColor;
        pc::Adapter expected;
        bool noColour;
    };
    const Case cases[] = {
        {nullptr, "1", pc::Adapter::mda, true},
        {"", "yes", pc::Adapter::mda, true},
        {nullptr, "", pc::Adapter::vga, false},
        {nullptr, nullptr, pc::Adapter::vga, false},
        {"vga", "1", pc::Adapter::vga, false},
        {"mda", "1", pc::Adapter::mda, false},
        {"cga", "1", pc::Adapter::cga, false},
    };
    for (const Case& c : cases) {
        host::SettingsResult r = host::parseSettings(c.adapter, nullptr, nullptr, c.noColor);
        EXPECT_TRUE(r.error.empty());
        EXPECT_EQ(r.settings.adapter, c.expected) << (c.adapter ? c.adapter : "unset");
        EXPECT_EQ(r.settings.noColour, c.noColour) << (c.adapter ? c.adapter : "unset");
    }
    EXPECT_FALSE(host::parseSettings("xga", nullptr, nullptr, "1").error.empty()) << "a bad adapter is still one";
}

TEST(TerminalSettings, aBadValueNamesTheSettingAndItsValues) {
    struct Bad {
        const char *adapter, *rows, *printer;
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
        {nullptr, nullptr, " ", "FOLIO_PRINTER", "file path"},
        {nullptr, nullptr, " \t ", "FOLIO_PRINTER", "file path"},
    };
    for (const Bad& b : cases) {
        std::string error = host::parseSettings(b.adapter, b.rows, b.printer).error;
        EXPECT_NE(error.find(b.names), std::string::npos) << error;
        EXPECT_NE(error.find(b.values), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(TerminalSettings, rowsFollowTheAdapterAndTheTerminal) {
    host::TerminalSettings vga;
    EXPECT_EQ(host::screenRowsFor(vga, 50), 50);
    EXPECT_EQ(host::screenRowsFor(vga, 120), 100);
    vga.rows = 43;
    EXPECT_EQ(host::screenRowsFor(vga, 60), 43);
    for (pc::Adapter a : {pc::Adapter::mda, pc::Adapter::cga}) {
        host::TerminalSettings s;
        s.adapter = a;
        s.rows = 50;
        EXPECT_EQ(host::screenRowsFor(s, 60), 25);
    }
}

TEST(TerminalSettings, utf8WhereTheLocaleNamesIt) {
    struct Case {
        const char *all, *ctype, *lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, nullptr, false},               // no locale: C
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "en_GB.utf8", true},
        {nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, "C", "C.UTF-8", false},                 // LC_CTYPE before LANG
        {"C.UTF-8", "C", "C", true},                      // LC_ALL before both
        {"", "", "C.UTF-8", true},                        // empty counts as unset
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::utf8Locale(c.all, c.ctype, c.lang), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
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
