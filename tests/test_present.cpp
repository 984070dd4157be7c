// Presentation: the title row, manuscript lines and pages, scrolling, the
// status row with its dialogues, and the help box.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "pc/machine.hpp"
#include "present/help.hpp"
#include "present/render.hpp"
#include "present/status.hpp"
#include "reader/reader.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
using host::Snapshot;
namespace keys = host::keys;
using fixtures::startViewer;

namespace {

// The default colour scheme of a colour screen.
constexpr std::uint8_t normal = 0x07, highlight = 0x0C, bar = 0x40;

std::string numbered(int lines, const std::string& header = "pNumbered lines\r") {
    std::string text = header;
    for (int k = 1; k <= lines; ++k) text += "Line " + std::to_string(k) + "\r";
    return text;
}

// Settings other than these three keep the defaults of ScriptConfig; a test that needs another
// one, such as startAttr, changes the returned value before it builds the host.
ScriptConfig configFor(const std::string& manuscript, int rows = 25, pc::Adapter adapter = pc::Adapter::vga) {
    ScriptConfig cfg;
    cfg.manuscript = manuscript;
    cfg.rows = rows;
    cfg.adapter = adapter;
    return cfg;
}

// This is a reference to the global viewer state, not a copy, so what a test writes here is what
// the next present or reader call works on.
viewer::ViewerState& state() { return reader::viewerState; }

// The text must not be longer than 80 characters: the subtraction is unsigned, so at 81 it would
// wrap to a huge count and the string constructor would throw.
std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The attributes of a row as letters: n normal, h highlight, ? other.
std::string attrLetters(ScriptHost& h, int row) {
    std::string out;
    for (int c = 1; c <= 80; ++c) {
        std::uint8_t a = h.attrAt(c, row);
        out.push_back(a == normal ? 'n' : a == highlight ? 'h' : '?');
    }
    return out;
}

// A short pattern stands for 80 letters: its last letter runs on.
std::string letters(const std::string& pattern) { return pattern + repeated(pattern.back(), 80 - static_cast<int>(pattern.size())); }

// lineNo holds the last line drawn and drawPos the position of the next one, so both are set as if
// the line above top had just been drawn. A 25-row page then adds 23: from top 20, lineNo goes
// from 19 to 42.
void showFrom(ScriptHost& h, std::uint16_t top) {
    h.call([top] {
        state().lineNo = static_cast<std::uint16_t>(top - 1);
        state().drawPos = state().lineStart[top];
        present::drawPage(state());
    });
}

// Every cell of the screen, for before-and-after comparisons.
bool sameCells(const Snapshot& a, const Snapshot& b, int row) {
    // Columns and rows count from 1 in the host's accessors, whereas substr on a row string counts
    // from 0; column 76 is therefore substr position 75.
    for (int c = 1; c <= 80; ++c) {
        if (a.charAt(c, row) != b.charAt(c, row) || a.attrAt(c, row) != b.attrAt(c, row)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- pages

TEST(Render, linesShowTabsStylesAndMarkersWithinEightyColumns) {
    struct RowExpect {
        int row;
        std::string text;   // padded with blanks to 80 columns
        std::string attrs;  // n / h; the last letter runs on
    };
    struct Case {
        const char* name;
        std::string body;  // no header line: the body starts at position 1
        // The body line expected on screen row 2. With 1 the page drawn at start-up is checked as
        // it stands; another value draws the page a second time through showFrom.
        std::uint16_t top;
        std::vector<RowExpect> rows;
    };
    // A tab is drawn as eight blanks wherever it stands, not up to a tab stop: after 29 letters
    // the Z comes out in column 38. After 72 letters the blanks end exactly at column 80, and
    // after 76 they would run to column 84, so they are cut.
    const std::string a29 = repeated('a', 29), a72 = repeated('a', 72), a76 = repeated('a', 76);
    const std::string x80 = repeated('X', 80);
    std::string filler22;
    for (int k = 1; k <= 22; ++k) filler22 += "spacer\r";
    // Literals such as "\x0f" "120A" are split on purpose: a hex escape takes in all the hex
    // digits that follow it, so written as one literal the digits and the letters a to f would
    // become part of the code.
    const Case cases[] = {
        {"empty line", "\rafter\r", 1, {{2, "", "n"}, {3, "after", "n"}}},
        {"exactly 80 columns", x80 + "\rnext\r", 1, {{2, x80, "n"}, {3, "next", "n"}}},
        {"tab at column 30", a29 + "\tZ\r", 1, {{2, a29 + "        Z", "n"}}},
        {"tab at column 73", a72 + "\t\rnext\r", 1, {{2, a72 + "        ", "n"}, {3, "next", "n"}}},
        {"tab at column 77", a76 + "\t\rnext\r", 1, {{2, a76, "n"}, {3, "next", "n"}}},
        {"marker with digits, then a letter", "\x0f" "120A\r", 1, {{2, "A", "n"}}},
        {"marker directly before a letter", "\x0f" "B1\r", 1, {{2, "B1", "n"}}},
        {"style codes inside a word", "a\x03" "b\x04" "c\r", 1, {{2, "abc", "nhn"}}},
        {"other style codes", "a\x06" "b\x05" "c\x10" "d\x11" "e\r", 1, {{2, "abcde", "nhnhn"}}},
        {"control bytes show as glyphs", "a\x0a\x1b\xff~b\r", 1, {{2, "a\x0a\x1b\xff~b", "n"}}},
        {"passage over three lines", "x\x03" "y\rmid\rz\x04" "w\rafter\r", 1,
         {{2, "xy", "nh"}, {3, "mid", "h"}, {4, "zw", "hn"}, {5, "after", "n"}}},
        // The first page ends inside the passage (line 23 opens it), so the
        // emphasis is still on when the view is drawn again from line 24.
        {"view starting inside the passage", filler22 + "x\x03" "y\rinside\rz\x04" "w\rafter\r", 24,
         {{2, "inside", "n"}, {3, "zw", "n"}, {4, "after", "n"}}},
        {"rows past the end keep the emphasis", "\x03open\r", 1, {{2, "open", "h"}, {3, "", "h"}, {24, "", "h"}}},
        // The last byte of a text without a final line end is shown.
        {"last line without a line end", "A\rBC", 1, {{2, "A", "n"}, {3, "BC", "n"}, {4, "", "n"}}},
        {"one line without a line end", "Z", 1, {{2, "Z", "n"}, {3, "", "n"}}},
        // Wider lines are cut at column 80 and the next row shows the next line.
        {"line of 85 columns", repeated('W', 85) + "\rnext\r", 1, {{2, repeated('W', 80), "n"}, {3, "next", "n"}, {4, "", "n"}}},
        {"tab running past column 80", a76 + "\tMORE\rnext\r", 1, {{2, a76, "n"}, {3, "next", "n"}}},
        {"style code in the cut part", repeated('W', 82) + "\x03\rnext\x04" "x\r", 1,
         {{2, repeated('W', 80), "n"}, {3, "nextx", "hhhhn"}}},
        {"style code right after column 80", x80 + "\x06\rhi\r", 1, {{2, x80, "n"}, {3, "hi", "h"}}},
        {"marker right after column 80", x80 + "\x0f" "12\rhi\r", 1, {{2, x80, "n"}, {3, "hi", "n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(c.body));
        startViewer(h);
        // startViewer has already drawn the first page by now. The case that starts inside the
        // passage relies on that, because the first drawing is what switches the emphasis on.
        if (c.top != 1) showFrom(h, c.top);
        for (const RowExpect& r : c.rows) {
            EXPECT_EQ(h.row(r.row), padded(r.text)) << "row " << r.row;
            EXPECT_EQ(attrLetters(h, r.row), letters(r.attrs)) << "row " << r.row;
        }
        EXPECT_EQ(state().lineNo, c.top - 1 + 23);
        // Some of these bodies end without a line end or leave rows to fill past the last line, so
        // this catches a drawing loop that reads beyond the text.
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

// What one drawLine leaves behind: drawPos at the next line, lineNo one
// on, and ch the last byte looked at.
TEST(Render, drawLineAdvancesPositionLineAndCh) {
    struct Case {
        const char* name;
        std::string body;
        std::uint16_t line;     // the line drawn (0: a row past the end)
        // 'Q' occurs in none of the bodies, so finding it again afterwards proves that drawLine
        // looked at no text byte. The value 72 is the scan code of the Up arrow and changes what
        // happens past the end.
        std::uint8_t chBefore;
        // For a line that ends in a marker this is the marker byte itself, 15, and not one of the
        // digits after it. For a line wider than the screen it is a letter of the line, not the
        // line end.
        std::uint8_t chAfter;
        bool blank;             // the row shows no text
    } cases[] = {
        {"ordinary line", "abc\rdef\r", 1, 'Q', 'c', false},
        {"line ending in a marker", "ab\x0f" "12\rdef\r", 1, 'Q', 15, false},
        {"empty line", "\rdef\r", 1, 'Q', 'Q', true},
        {"row past the end", "abc\r", 0, 'Q', 'Q', true},
        {"row past the end, drawn for the Up arrow", "abc\rdef\r", 0, 72, 'f', false},
        {"line wider than the screen", repeated('w', 90) + "\rdef\r", 1, 'Q', 'w', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(c.body));
        startViewer(h);
        viewer::ViewerState& s = state();
        std::uint16_t start = 0;
        // The state is prepared and the line drawn inside one call, so nothing else can change ch
        // or drawPos between the two. Row 5 is an arbitrary row of the view; drawLine takes the
        // row as an argument and does not derive it from lineNo.
        h.call([&] {
            if (c.line == 0) {
                // A view that reaches past the end: lineNo is the last line,
                // drawPos at the start of the last line.
                s.lineNo = s.lastLine;
                s.drawPos = s.lineStart[s.lastLine];
            } else {
                s.lineNo = static_cast<std::uint16_t>(c.line - 1);
                s.drawPos = s.lineStart[c.line];
            }
            // Saved because a blank row past the end must leave drawPos where it was; there is no
            // next line to move to.
            start = s.drawPos;
            s.ch = c.chBefore;
            present::drawLine(s, 5);
        });
        EXPECT_EQ(s.ch, c.chAfter);
        // A row past the end counts as well: with a last line of 1, lineNo becomes 2.
        EXPECT_EQ(s.lineNo, (c.line == 0 ? s.lastLine : c.line - 1) + 1);
        // The Up arrow case past the end is left out of both position checks; for it the test
        // settles ch, lineNo and the fact that text was drawn.
        if (c.line == 0 && c.chBefore != 72) {
            EXPECT_EQ(s.drawPos, start);
        } else if (c.line != 0) {
            // The position must be right after the line end even when the line was cut at column
            // 80, or the following row would begin with the rest of the cut line.
            EXPECT_EQ(s.drawPos, s.lineStart[c.line + 1]);
        }
        EXPECT_EQ(h.row(5) == padded(""), c.blank) << h.row(5);
    }
}

// The 76 letters leave four columns, and the tab wants eight. Screen memory runs on from column 80
// of one row into column 1 of the next, so the four surplus blanks would land at the start of row
// 6 if they were stored.
TEST(Render, tabAtTheRightEdgeWritesNothingOnTheNextRow) {
    ScriptHost h(configFor(repeated('a', 76) + "\t\r"));
    startViewer(h);
    h.call([] {
        // Row 6 gets text and colours of its own before row 5 is drawn, so a stray blank shows up
        // as a changed character and a stray colour as a changed attribute.
        screen::writeAt(1, 6, 0x5A, "untouched");
        state().lineNo = 0;
        state().drawPos = state().lineStart[1];
        present::drawLine(state(), 5);
    });
    EXPECT_EQ(h.row(5), padded(repeated('a', 76)));
    EXPECT_EQ(h.row(6).substr(0, 9), "untouched");
    EXPECT_EQ(h.attrAt(1, 6), 0x5A);
}

TEST(Render, upArrowDrawsTheTopRowFromTheTextPastTheEnd) {
    ScriptHost h(configFor(numbered(30)));
    startViewer(h);
    showFrom(h, 20);  // lines 20..30, then blank rows: lineNo 42
    ASSERT_EQ(state().lineNo, 42);
    h.call([] {
        // dispatchKey reads the key from ch and extendedKey. Both are needed, since 72 without the
        // extended flag is the letter H.
        state().ch = 72;
        viewer::extendedKey = true;
        reader::dispatchKey(state());
    });
    EXPECT_EQ(state().lineNo, 41);
    EXPECT_EQ(h.row(2), padded("Line 19"));
    EXPECT_EQ(h.row(3), padded("Line 20"));
    EXPECT_EQ(h.row(13), padded("Line 30"));
    EXPECT_EQ(h.row(14), padded(""));

    // The same row drawn for any other key past the end is blank.
    h.call([] {
        present::scrollView(true);
        state().drawPos = state().lineStart[18];
        state().lineNo = 39;
        state().ch = 'x';
        present::drawLine(state(), 2);
    });
    EXPECT_EQ(h.row(2), padded(""));
    EXPECT_EQ(h.row(3), padded("Line 19"));
}

// The first row holds the title and the last one the status, so a scroll must stay between row 2
// and the row above the last. Both screen heights are tried because the lower edge has to follow
// the number of rows: 24 or 49.
TEST(Render, scrollViewMovesOnlyTheViewRows) {
    struct Case {
        int rows;
        bool insertTop;
    } cases[] = {{25, false}, {25, true}, {50, false}, {50, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, insertTop " << c.insertTop);
        ScriptHost h(configFor(numbered(5), c.rows));
        startViewer(h);
        h.call([&] {
            for (int r = 1; r <= c.rows; ++r) {
                // Each row is marked twice, by its text and by an attribute equal to its row
                // number, so the checks below can tell where a row came from and that its colours
                // moved along with the text.
                screen::writeAt(1, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r), padded("row " + std::to_string(r)).c_str());
            }
            // The row that a scroll opens takes its colours from drawAttr; this value marks that
            // row.
            viewer::drawAttr = 0x5A;
            present::scrollView(c.insertTop);
        });
        int bottom = c.rows - 1;
        int blankRow = c.insertTop ? 2 : bottom;
        for (int r = 1; r <= c.rows; ++r) {
            int from = r;
            // Inside the view a row's content comes from its neighbour. With insertTop, row 3
            // shows old row 2; without it, row 2 shows old row 3. The rows outside keep their own
            // content.
            if (r >= 2 && r <= bottom && r != blankRow) from = c.insertTop ? r - 1 : r + 1;
            if (r == blankRow) {
                EXPECT_EQ(h.row(r), padded("")) << "row " << r;
                EXPECT_EQ(h.attrAt(40, r), 0x5A) << "row " << r;
            } else {
                EXPECT_EQ(h.row(r), padded("row " + std::to_string(from))) << "row " << r;
                // Checked at column 80 so that a scroll narrower than the screen would be noticed.
                EXPECT_EQ(h.attrAt(80, r), from) << "row " << r;
            }
        }
        // The console window is the whole screen again.
        EXPECT_EQ(viewer::windowMin.y, 0);
        // The window's coordinates count from 0, so the last of 25 rows is 24. A window left at
        // the view's size would confine later console output, such as the line number in the
        // status row.
        EXPECT_EQ(viewer::windowMax.y, c.rows - 1);
        // Read without a starting value, so this also requires that start-up itself did no BIOS
        // scroll.
        EXPECT_EQ(h.machine().counters.biosScrolls, 1u);
    }
}

// The moves of one line scroll the view and draw only the new row: 80
// cells, one store each. A page move redraws every row.
TEST(Render, movesScrollAndDrawOnlyTheNewRow) {
    struct Case {
        const char* name;
        int rows;
        std::vector<Key> before;   // keys that set up the view
        std::uint8_t move;         // scan code of the move
        std::uint64_t stores, scrolls;
        // Row r is compared with old row r + shift: 1 after a Down, -1 after an Up. For PgDn it is
        // 22, not 23, because the old bottom line stays in view as the new top line.
        int shift;                 // rows 2.. show the old rows shifted by this
        int newRow;                // the row drawn from the text, 0: none
        std::string newText;
    } cases[] = {
        {"Down from the first page", 25, {}, 80, 80, 1, 1, 24, "Line 24"},
        {"Up after a Down", 25, {keys::down}, 72, 80, 1, -1, 2, "Line 1"},
        {"Down on 50 rows", 50, {}, 80, 80, 1, 1, 49, "Line 49"},
        {"Up on the first page", 25, {}, 72, 0, 0, 0, 0, ""},
        {"Down on the last page", 25, {keys::end}, 80, 0, 0, 0, 0, ""},
        {"PgDn", 25, {}, 81, 23 * 80, 0, 22, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(numbered(348), c.rows));
        // Either way the viewer ends up on a drawn page. The keys to set up the view go in as a
        // single batch, and their cost is not counted because the counters are read afterwards.
        if (c.before.empty()) startViewer(h);
        else h.run({c.before});
        Snapshot before = h.snapshot();
        // This must be a copy: the machine keeps counting in the same object, and a reference
        // would make each difference zero.
        pc::Counters counted = h.machine().counters;
        h.call([&] {
            state().ch = c.move;
            viewer::extendedKey = true;
            reader::dispatchKey(state());
        });
        Snapshot after = h.snapshot();
        const pc::Counters& now = h.machine().counters;
        EXPECT_EQ(now.wordStores - counted.wordStores, c.stores);
        // Cells are stored as whole words, character and attribute together, so a move makes no
        // byte stores.
        EXPECT_EQ(now.byteStores, counted.byteStores);
        EXPECT_EQ(now.biosScrolls - counted.biosScrolls, c.scrolls);
        int bottom = c.rows - 1;
        EXPECT_TRUE(sameCells(before, after, 1));
        // dispatchKey does the move without touching the status row, so the line number shown
        // there is still the old one at this point.
        EXPECT_TRUE(sameCells(before, after, c.rows));
        for (int r = 2; r <= bottom; ++r) {
            if (r == c.newRow) continue;
            int from = r + c.shift;
            // Rows whose source lies outside the old view have nothing to be compared with. For
            // PgDn on 25 rows that leaves just row 2, which must equal old row 24.
            if (from < 2 || from > bottom) continue;
            EXPECT_EQ(after.row(r), before.row(from)) << "row " << r;
        }
        if (c.newRow != 0) {
            EXPECT_EQ(after.row(c.newRow), padded(c.newText));
        }
    }
}

// The kind byte is not shown. Unlike in the body, style codes and markers have no effect here and
// appear as characters, while a tab is still eight blanks and is cut at the edge as a whole.
TEST(Render, titleRowShowsTheHeaderUpToColumn79) {
    struct Case {
        const char* name;
        std::string header;  // with its kind byte and line end
        std::string row1;
    } cases[] = {
        {"tab and text", "p\tMy Title\r", "        My Title"},
        {"empty title", "#\r", ""},
        {"80 columns", "#" + repeated('T', 80) + "\r", repeated('T', 79)},
        {"wider than the screen", "f" + repeated('T', 85) + "\r", repeated('T', 79)},
        {"tab at column 77", "#" + repeated('T', 76) + "\t\r", repeated('T', 76)},
        {"style codes and markers show as glyphs", "pa\x03" "b\x0f" "12\r", "a\x03" "b\x0f" "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(c.header + "body\r"));
        startViewer(h);
        EXPECT_EQ(h.row(1), padded(c.row1));
        // The title text stops at column 79, but the bar's colour covers column 80 too.
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.attrAt(col, 1), bar) << "column " << col;
        // The header is not a body line: the first line after it is the top of the view.
        EXPECT_EQ(h.row(2), padded("body"));
    }
}

TEST(Render, noHeaderLeavesRowOneUntouched) {
    ScriptConfig cfg = configFor("Body first\rsecond\r");
    // The screen starts with an attribute that neither the title bar nor normal text uses, so a
    // row 1 that was cleared or painted would be noticed.
    cfg.startAttr = 0x1E;
    ScriptHost h(cfg);
    startViewer(h);
    EXPECT_EQ(h.row(1), padded(""));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.attrAt(col, 1), 0x1E) << "column " << col;
    EXPECT_EQ(h.row(2), padded("Body first"));
}

// ---------------------------------------------------------------- status row

TEST(StatusRow, restingRowShowsTheEndMarkAndTheLineNumber) {
    // The number is lineNo, the last line of the view: 23 on the first page and 45 after a PgDn,
    // which moves 22 lines. A ten-line body still gives 23 because its blank rows are counted. The
    // number is right-aligned in four columns, with column 80 blank.
    struct Case {
        const char* name;
        int lines;
        std::vector<Key> keys;
        std::string left, right;  // columns 1..7 and 76..80
    } cases[] = {
        {"first page", 348, {}, " More..", "  23 "},
        {"after PgDn", 348, {keys::pageDown}, " More..", "  45 "},
        {"last page", 348, {keys::end}, " End   ", " 348 "},
        {"short body: the rows are counted", 10, {}, " End   ", "  23 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(numbered(c.lines)));
        if (c.keys.empty()) startViewer(h);
        else h.run({c.keys});
        EXPECT_EQ(h.row(25).substr(0, 7), c.left);
        EXPECT_EQ(h.row(25).substr(75, 5), c.right);
        EXPECT_EQ(h.row(25).substr(7, 10), " <P>rint, ");
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.attrAt(col, 25), bar) << "column " << col;
        EXPECT_EQ(viewer::drawAttr, normal);  // the position put drawAttr back
    }
}

// The line number goes through the console, and on a CGA the console's
// stores wait for the retrace as every other store does: each of the row's
// stores is made with interrupts off after a wait; elsewhere none waits.
TEST(StatusRow, theLineNumberWaitsForTheRetraceOnACga) {
    for (pc::Adapter adapter : {pc::Adapter::cga, pc::Adapter::vga, pc::Adapter::mda}) {
        SCOPED_TRACE(static_cast<int>(adapter));
        ScriptHost h(configFor(numbered(348), 25, adapter));
        startViewer(h);
        // Drawing the page has already moved the counters, so only the differences across
        // showPosition are meaningful.
        pc::Counters before = h.machine().counters;
        h.call([] { present::showPosition(state()); });
        const pc::Counters& after = h.machine().counters;
        std::uint64_t stores = after.wordStores - before.wordStores;
        EXPECT_EQ(stores, 7u + 4u + 1u);  // the end mark, the number, column 80
        bool cga = adapter == pc::Adapter::cga;
        // One pair of off and on per store, and not one around the whole row: the two checks below
        // expect twelve of each on a CGA.
        EXPECT_EQ(after.storesWithInterruptsOff - before.storesWithInterruptsOff, cga ? stores : 0u);
        EXPECT_EQ(after.interruptsDisabled - before.interruptsDisabled, cga ? stores : 0u);
        EXPECT_EQ(after.interruptsEnabled - before.interruptsEnabled, cga ? stores : 0u);
        // How often the status port is read during a wait depends on the retrace, so there is just
        // a lower bound of one read per store. The other adapters must not read it at all.
        if (cga) EXPECT_GE(after.statusPortReads - before.statusPortReads, stores);
        else EXPECT_EQ(after.statusPortReads, before.statusPortReads);
        EXPECT_TRUE(h.machine().interruptsOn());
        EXPECT_EQ(h.row(25).substr(75, 4), "  23");
    }
}

// A header of kind p or f offers printing; kind # or no header leaves columns 9 to 17 blank
// without moving the rest of the bar.
TEST(StatusRow, keyBarOffersPrintOnlyWhenTheHeaderAllowsIt) {
    struct Case {
        std::string header;
        std::string columns9to17;
    } cases[] = {
        {"pTitle\r", "<P>rint, "},
        {"fTitle\r", "<P>rint, "},
        {"#Title\r", "         "},
        {"", "         "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ScriptHost h(configFor(c.header + "body\r"));
        startViewer(h);
        h.call([] { present::drawKeyBar(); });
        std::string row = h.row(25);
        // drawKeyBar overwrites the end mark with blanks and leaves the space after "L:" empty, so
        // a caller that wants the resting row has to draw the position after it.
        EXPECT_EQ(row.substr(0, 7), "       ");  // the position is not drawn
        EXPECT_EQ(row.substr(8, 9), c.columns9to17);
        EXPECT_EQ(row.substr(75, 4), "L:  ");
        EXPECT_EQ(row.substr(79, 1), " ");  // column 80 is the position's
        for (int col = 1; col <= 79; ++col) EXPECT_EQ(h.attrAt(col, 25), bar) << "column " << col;
    }
    ScriptHost h(configFor("pTitle\rbody\r"));
    startViewer(h);
    h.call([] { present::drawKeyBar(); });
    // The full text is compared once. It is 79 columns long; the two codes before ",PgUp" are the
    // arrow characters.
    EXPECT_EQ(h.row(25).substr(0, 79),
              "        <P>rint, <F>ind, <R>epeat, F1: Help, \x18/\x19,PgUp/Dn,Hm/End, Esc: quit L:  ");
}

TEST(StatusRow, showErrorShowsTheMessageForTwoSeconds) {
    struct Case {
        std::string message;
    } cases[] = {{"    NOT FOUND  "}, {repeated('M', 79)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScriptHost h(configFor(numbered(348)));
        startViewer(h);
        std::string restingRow = h.row(25);
        std::uint32_t clock = h.clock();
        // The key must neither shorten the message nor be used up by it: the clock still moves the
        // full 2000 milliseconds, and one key is still waiting afterwards.
        h.machine().pushKey('z', 44);  // a key pressed before the message ends
        h.call([&] { present::showError(c.message.c_str()); });
        EXPECT_EQ(h.clock() - clock, 2000u);
        EXPECT_EQ(h.machine().keysWaiting(), 1u);
        // The host keeps the status row as it was at each delay, the one chance to see a message
        // that is gone when the call returns. The assertion also guards the index used below.
        ASSERT_EQ(h.delayRows().size(), 1u);
        std::string shown = c.message + " ";
        EXPECT_EQ(h.delayRows()[0].substr(0, shown.size()), shown);
        // The message covers its own columns and one blank; the rest of the row is not cleared.
        // With 79 letters the covered part is all 80 columns, and both remainders are empty
        // strings.
        EXPECT_EQ(h.delayRows()[0].substr(shown.size()), restingRow.substr(shown.size()));
        // Then the key bar, without the position.
        EXPECT_EQ(h.row(25).substr(0, 17), "        <P>rint, ");
        EXPECT_EQ(h.row(25).substr(75, 4), "L:  ");
    }
}

// The key bar stops at column 79, so the blank after a 79-column message
// keeps the message's colours, black on bright white, after it has gone.
TEST(StatusRow, errorColoursStayInColumn80AfterAFullMessage) {
    ScriptHost h(configFor(numbered(348)));
    startViewer(h);
    h.call([] { present::showError(repeated('M', 79).c_str()); });
    EXPECT_EQ(h.charAt(80, 25), ' ');
    EXPECT_EQ(h.attrAt(80, 25), 0xF0);
    EXPECT_EQ(h.attrAt(79, 25), bar);
}

TEST(StatusRow, askYesNoTakesOnlyYOrN) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool answer;
        std::size_t keysLeft;
    } cases[] = {
        {"Esc and Enter are ignored", {keys::esc, keys::enter, keys::ch('y')}, true, 0},
        {"n", {keys::ch('n')}, false, 0},
        {"other keys, then N", {keys::ch('x'), keys::f1, keys::ch('N')}, false, 0},
        // Each code of an extended key is a key of its own: Alt+2 gives 0,
        // then 121, which upper-cases to Y.
        {"Alt+2 answers yes", {keys::alt(2), keys::ch('n')}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(numbered(348)));
        startViewer(h);
        std::string restingRow = h.row(25);
        // Start-up may have taken snapshots already, so the one taken during the question is
        // counted from here.
        std::size_t snapshotsBefore = h.snapshots().size();
        h.queue(c.keys);
        // Starts as the opposite of the expected answer, so a call that never assigned it would
        // fail the check.
        bool answer = !c.answer;
        h.call([&] { answer = present::askYesNo(state(), "Pause after each page"); });
        EXPECT_EQ(answer, c.answer);
        // The answer stays in ch as a capital letter, even when the key was typed in lower case.
        EXPECT_EQ(state().ch, c.answer ? 'Y' : 'N');
        // With Alt+2 the second code already answers the question, so the 'n' queued behind it
        // must still be there for whoever reads next.
        EXPECT_EQ(h.machine().keysWaiting(), c.keysLeft);
        // While it waited: the question in columns 1..30, the rest as it was.
        ASSERT_EQ(h.snapshots().size(), snapshotsBefore + 1);
        const Snapshot& asking = h.snapshots().back();
        // The caller gives just the question; askYesNo adds " ? (Y/N) ". That is 21 + 9 = 30
        // columns here.
        EXPECT_EQ(asking.row(25).substr(0, 30), "Pause after each page ? (Y/N) ");
        EXPECT_EQ(asking.row(25).substr(30), restingRow.substr(30));
        for (int col = 1; col <= 30; ++col) EXPECT_EQ(asking.attrAt(col, 25), present::promptAttr) << col;
        EXPECT_EQ(asking.attrAt(31, 25), bar);
        // Afterwards the key bar again.
        EXPECT_EQ(h.row(25).substr(0, 17), "        <P>rint, ");
    }
}

TEST(StatusRow, promptsAndTheBannerCoverOnlyTheirOwnColumns) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*show)();
        std::string text;
    } cases[] = {
        {"printing banner", [] { present::showPrintingBanner(); }, "  PRINTING (press Esc to cancel)  "},
        {"prompt", [] { present::showPrompt("Find: "); }, "Find: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(numbered(348)));
        startViewer(h);
        Snapshot before = h.snapshot();
        h.call(c.show);
        std::size_t n = c.text.size();
        EXPECT_EQ(h.row(25).substr(0, n), c.text);
        EXPECT_EQ(h.row(25).substr(n), before.row(25).substr(n));
        for (int col = 1; col <= 80; ++col) {
            // Columns past the text must keep their earlier attribute, since a prompt is laid over
            // the key bar and does not clear the row.
            std::uint8_t expected = col <= static_cast<int>(n) ? present::promptAttr : before.attrAt(col, 25);
            EXPECT_EQ(h.attrAt(col, 25), expected) << "column " << col;
        }
    }
    // The other checks compare with the constant itself and would follow a change of it; this one
    // fixes its value.
    EXPECT_EQ(present::promptAttr, 0x1E);
}

// ---------------------------------------------------------------- help box

namespace {

// Column and row are where the text starts, counted from 1. A heading is expected in the title
// colour, other text in the colour of the box.
struct HelpText {
    int column, row;
    std::string text;
    bool heading;
};

// What the box shows, line by line.
std::vector<HelpText> helpLines(bool fileAllowed, bool picks) {
    // These lines are the same for each kind of manuscript, apart from the print line on row 8,
    // which mentions a file only when the header allows it.
    std::vector<HelpText> lines = {
        {36, 4, "- Help -", true},
        {18, 5, "          \xF9MARVOLIN\xF9 ZOK mcmxcvi           ", true},
        {22, 6, " Knowledge is power...equip thyself ", true},
        {20, 8, fileAllowed ? "<P>rint : to send text to printer OR file" : "<P>rint : to send text to printer", false},
        {20, 10, "<F>ind  : find text within the document", false},
        {20, 12, "<R>epeat: repeat last find operation", false},
        {19, 19, "Colors: run program with parameter of 0..18", false},
        {31, 20, "for different colors", false},
        {26, 22, "- Press any key to exit help -", true},
    };
    // Menu picks in the body replace the Home and End lines by the Alt keys. The second of these
    // texts continues on row 17, which is otherwise empty.
    if (picks) {
        lines.push_back({20, 14, "Alt-0   : move to main menu", false});
        lines.push_back({20, 16, "Alt-1 .. Alt-9 : move directly to main", false});
        lines.push_back({37, 17, "menu picks", false});
    } else {
        lines.push_back({20, 14, "Home    : go to start of document", false});
        lines.push_back({20, 16, "End     : go to end of document", false});
    }
    return lines;
}

// A body whose first line holds a menu pick (a marker naming line 3).
std::string bodyWithPick() { return "Contents\r1 \x0f" "3Chapter one\rChapter one\r"; }

}  // namespace

TEST(Help, boxShowsItsLinesOverTheView) {
    struct Case {
        const char* name;
        char kind;
        bool picks;
        pc::Adapter adapter;
        int rows;
        std::uint8_t boxAttr, titleAttr;
    } cases[] = {
        {"print header, no picks", 'p', false, pc::Adapter::vga, 25, 0x1F, 0x1E},
        {"file header, picks", 'f', true, pc::Adapter::vga, 25, 0x1F, 0x1E},
        {"title-only header: the print line all the same", '#', false, pc::Adapter::vga, 25, 0x1F, 0x1E},
        {"monochrome", 'p', true, pc::Adapter::mda, 25, 0x0F, 0x0E},
        {"CGA", 'f', false, pc::Adapter::cga, 25, 0x1F, 0x1E},
        {"50 rows", 'p', true, pc::Adapter::vga, 50, 0x1F, 0x1E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string header = std::string(1, c.kind) + "Help test\r";
        std::string body = c.picks ? bodyWithPick() : std::string();
        ScriptHost h(configFor(numbered(60, header + body), c.rows, c.adapter));
        // Two batches give three snapshots: the first page, the box after F1, and the view after
        // the key that closes it.
        h.run({{keys::f1}, {keys::ch('x')}});
        ASSERT_EQ(h.snapshots().size(), 3u);
        const Snapshot& before = h.snapshots()[0];
        const Snapshot& shown = h.snapshots()[1];

        // The expected picture of rows 3..23, columns 14..64.
        std::vector<std::string> chars(24, std::string(81, '\0'));
        // Index 0 is left unused so that rows and columns count from 1. A zero character marks a
        // cell that does not belong to the box, which works because none of the expected
        // characters is zero.
        std::vector<std::string> attrs(24, std::string(81, '\0'));
        for (int r = 3; r <= 22; ++r) {
            for (int col = 15; col <= 64; ++col) {
                chars[r][col] = ' ';
                attrs[r][col] = static_cast<char>(c.boxAttr);
            }
        }
        // The shadow lies one column to the left of the box and one row below it. It starts at row
        // 4 and ends at column 63, so the box's top left and bottom right corners stick out.
        for (int r = 4; r <= 23; ++r) {
            chars[r][14] = static_cast<char>(178);
            attrs[r][14] = 0x70;
        }
        for (int col = 14; col <= 63; ++col) {
            chars[23][col] = static_cast<char>(178);
            attrs[23][col] = 0x70;
        }
        // The texts come after the blanks because they overwrite them.
        for (const HelpText& t : helpLines(c.kind == 'f', c.picks)) {
            for (std::size_t i = 0; i < t.text.size(); ++i) {
                chars[t.row][t.column + i] = t.text[i];
                attrs[t.row][t.column + i] = static_cast<char>(t.heading ? c.titleAttr : c.boxAttr);
            }
        }
        int wrongBox = 0, touched = 0;
        for (int r = 1; r <= c.rows; ++r) {
            for (int col = 1; col <= 80; ++col) {
                // The row test has to come first: the picture has just 24 rows, and on a 50-row
                // screen chars[r] would otherwise be read past its end.
                bool inBox = r >= 3 && r <= 23 && col <= 64 && chars[r][col] != '\0';
                if (inBox) {
                    // The casts are needed where char is signed: 178 would be negative there and
                    // never equal the unsigned screen value.
                    if (shown.charAt(col, r) != static_cast<std::uint8_t>(chars[r][col]) ||
                        shown.attrAt(col, r) != static_cast<std::uint8_t>(attrs[r][col])) {
                        ++wrongBox;
                        ADD_FAILURE() << "box cell at column " << col << ", row " << r;
                    }
                } else if (shown.charAt(col, r) != before.charAt(col, r) || shown.attrAt(col, r) != before.attrAt(col, r)) {
                    ++touched;
                }
            }
        }
        EXPECT_EQ(wrongBox, 0);
        EXPECT_EQ(touched, 0) << "cells outside the box and its shadow changed";

        // Closed: the view is back, the key was used up.
        const Snapshot& after = h.snapshots()[2];
        for (int r = 1; r <= c.rows; ++r) EXPECT_TRUE(sameCells(before, after, r)) << "row " << r;
        EXPECT_FALSE(h.halted());
        // The 'x' closes the box and must not stay in the queue, where the main loop would take it
        // as a command.
        EXPECT_EQ(h.machine().keysWaiting(), 0u);
    }
}

TEST(Help, closingRestoresTheSameView) {
    struct Case {
        const char* name;
        int lines, rows;
        std::vector<Key> position;
        int top;
    } cases[] = {
        {"lines 100..122", 348, 25, {}, 100},
        {"50 rows", 348, 50, {}, 1},
        {"rows past the end", 10, 25, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table's entry is const, so the long key sequence is built in a copy. An empty
        // position is still passed as a batch of its own, which keeps the snapshot numbers the
        // same for all three cases.
        std::vector<Key> position = c.position;
        if (c.top == 100) {
            // PgDn four times shows 89..111, then eleven lines down.
            position.assign(4, keys::pageDown);
            position.insert(position.end(), 11, keys::down);
        }
        ScriptHost h(configFor(numbered(c.lines), c.rows));
        h.run({position, {keys::f1}, {keys::ch('x')}});
        ASSERT_EQ(h.snapshots().size(), 4u);
        const Snapshot& before = h.snapshots()[1];
        const Snapshot& after = h.snapshots()[3];
        EXPECT_EQ(before.row(2), padded("Line " + std::to_string(c.top)));
        EXPECT_EQ(before.state->lineNo, c.top - 1 + c.rows - 2);
        // Redrawing a page moves lineNo on, so closing the box has to set it back first; otherwise
        // the view would come back further down.
        EXPECT_EQ(after.state->lineNo, before.state->lineNo);
        for (int r = 1; r <= c.rows; ++r) EXPECT_TRUE(sameCells(before, after, r)) << "row " << r;
        // The box was up in between.
        EXPECT_EQ(h.snapshots()[2].row(4).substr(35, 8), "- Help -");
    }
}

TEST(Help, keysTypedAheadAreDiscarded) {
    struct Case {
        const char* name;
        std::vector<std::vector<Key>> batches;
        // 23 means that the view never left the first page; 45 means that one PgDn was obeyed.
        std::uint16_t lineNo;
    } cases[] = {
        {"a letter closes the box and does nothing more", {{keys::f1}, {keys::ch('f')}}, 23},
        {"Esc closes the box only", {{keys::f1}, {keys::esc}}, 23},
        {"three keys typed quickly", {{keys::f1}, {keys::pageDown, keys::end, keys::esc}}, 23},
        {"a key typed before the box was up", {{keys::f1, keys::pageDown}}, 23},
        // Down's second code, 80, would be P if it reached the loop.
        {"an extended key closes it whole", {{keys::f1}, {keys::down}}, 23},
        {"a later key works again", {{keys::f1}, {keys::esc}, {keys::pageDown}}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(configFor(numbered(348)));
        // Keys in one batch are waiting together, while a new batch arrives only later. That is
        // the difference between the three keys typed quickly, which vanish with the box, and the
        // PgDn in the last case, which works.
        h.run(c.batches);
        // An Esc that got through to the main loop would quit the viewer, so this shows that it
        // closed the box and nothing else.
        EXPECT_FALSE(h.halted());
        EXPECT_TRUE(h.ended());
        EXPECT_EQ(state().lineNo, c.lineNo);
        EXPECT_EQ(h.machine().keysWaiting(), 0u);
        // Row 4 carries the box's heading while it is up, and an ordinary body line otherwise.
        EXPECT_EQ(h.row(4).find("Help"), std::string::npos);
        EXPECT_EQ(h.row(25).substr(0, 17), " More.. <P>rint, ");  // no prompt of F or P
    }
}
