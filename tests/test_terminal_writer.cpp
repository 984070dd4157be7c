// The terminal host's screen writer, checked against a small terminal of
// the tests' own: what it sends leaves the terminal showing the wanted
// screen, and only what changed is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/script/script.hpp"
#include "host/terminal/terminal.hpp"
#include "host/terminal/terminal_codes.hpp"
#include "host/terminal/terminal_present.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "pc/machine.hpp"
#include "vt_terminal.hpp"

namespace {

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

}  // namespace
