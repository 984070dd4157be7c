// The viewer spine: the manuscript block, the index, the moves through the
// manuscript and the two key tables of the main loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "present/render.hpp"
#include "reader/reader.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"
#include "viewer/manuscript.hpp"

using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
using host::Snapshot;
namespace keys = host::keys;
namespace v = viewer;

namespace {

constexpr std::uint16_t sentinel = 0xFFF0;

// Reads a manuscript with the keys, one batch per step.
struct Reading {
    ScriptConfig cfg;
    std::unique_ptr<ScriptHost> host;

    Reading(std::string manuscript, std::vector<std::vector<Key>> batches, int rows = 25, int paintBeforeBatch = -1) {
        start(std::move(manuscript), rows, paintBeforeBatch).run(std::move(batches));
    }
    Reading() = default;
    ScriptHost& start(std::string manuscript, int rows = 25, int paintBeforeBatch = -1) {
        cfg.manuscript = std::move(manuscript);
        cfg.rows = rows;
        if (paintBeforeBatch >= 0) fixtures::paintBefore(cfg, paintBeforeBatch);
        host = std::make_unique<ScriptHost>(cfg);
        return *host;
    }
    const Snapshot& last() const { return host->snapshots().back(); }
    const Snapshot& before(std::size_t batch) const { return host->snapshots().at(batch); }
};

// The view shows body lines top, top + 1, ... on rows 2 to rows - 1 (blank
// rows past lastLine), and lineNo is the line on the bottom row.
void expectView(const Snapshot& s, int rows, int top, int lastLine) {
    for (int r = 2; r <= rows - 1; ++r) {
        int line = top + r - 2;
        EXPECT_EQ(fixtures::lineOnRow(s, r), line <= lastLine ? line : 0) << "row " << r;
    }
    EXPECT_EQ(s.state->lineNo, top + rows - 3);
}

std::vector<Key> repeat(Key k, int n) { return std::vector<Key>(static_cast<std::size_t>(n), k); }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The index of small made-up manuscripts: header kind and permissions, the
// body's bounds, every lineStart entry that is written, and the menu picks.
TEST(Index, ofMadeUpManuscripts) {
    std::string tenMarkers;
    for (int k = 0; k < 10; ++k) tenMarkers += "\x0f" "1\r";
    std::string line99, line100;
    for (int k = 0; k < 98; ++k) line99 += "x\r";
    line100 = line99 + "x\r";
    line99 += "\x0f" "5\r";
    line100 += "\x0f" "5\r";
    std::vector<std::uint16_t> tenStarts;
    for (int k = 1; k <= 10; ++k) tenStarts.push_back(static_cast<std::uint16_t>(3 * k - 2));
    tenStarts.push_back(31);
    tenStarts.push_back(sentinel);

    struct Case {
        const char* name;
        std::string text;
        std::uint16_t bodyStart, textEnd, lastLine;
        std::vector<std::uint16_t> lineStart;  // entries 1, 2, ...
        bool print, file;
        std::vector<std::uint16_t> picks;
    };
    const Case cases[] = {
        {"header p", "pDemo\rOne\rTwo\r", 7, 14, 2, {7, 11, 15, sentinel}, true, false, {}},
        {"header f", "fDemo\rOne\r", 7, 10, 1, {7, 11, sentinel}, false, true, {}},
        {"header #", "#Demo\rOne\r", 7, 10, 1, {7, 11, sentinel}, false, false, {}},
        {"no header", "Demo\rOne\r", 1, 9, 2, {1, 6, 10, sentinel}, false, false, {}},
        {"only a header line", "pTitle\r", 8, 7, 0, {8, sentinel}, true, false, {}},
        {"a single line end", "\r", 1, 1, 1, {1, 2, sentinel}, false, false, {}},
        {"no final line end", "A\rBC", 1, 4, 2, {1, 3, 4}, false, false, {}},
        {"two line ends in a row", "A\r\rB\r", 1, 5, 3, {1, 3, 4, 6, sentinel}, false, false, {}},
        {"ten markers", tenMarkers, 1, 30, 10, tenStarts, false, false, {1, 4, 7, 10, 13, 16, 19, 22, 25}},
        {"a marker on line 99", line99, 1, 199, 99, {}, false, false, {197}},
        {"a marker on line 100", line100, 1, 201, 100, {}, false, false, {}},
        {"a marker in the header line", "f\x0f" "2Title\rA\x0f" "1\r", 10, 13, 1, {10, 14, sentinel}, false, true, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading run(c.text, {});
        const v::ViewerState& s = *run.last().state;
        EXPECT_EQ(s.bodyStart, c.bodyStart);
        EXPECT_EQ(s.textEnd, c.textEnd);
        EXPECT_EQ(s.lastLine, c.lastLine);
        for (std::size_t k = 0; k < c.lineStart.size(); ++k) EXPECT_EQ(s.lineStart[k + 1], c.lineStart[k]) << "entry " << k + 1;
        for (unsigned k = 1; k <= s.lastLine + 2u; ++k)
            if (s.lineStart[k] == sentinel) {
                EXPECT_EQ(k, s.lastLine + 2u) << "0xFFF0 only after the last line's end";
            }
        EXPECT_EQ(v::printAllowed, c.print);
        EXPECT_EQ(v::fileAllowed, c.file);
        ASSERT_EQ(v::pickCount, c.picks.size());
        for (std::size_t n = 0; n < c.picks.size(); ++n) EXPECT_EQ(s.picks[n + 1], c.picks[n]) << "pick " << n + 1;
    }
}

// The limits of the line table: 6998 line ends fill it exactly; the
// invalid manuscripts past the limits (more line ends, a header line that
// never ends) still give an index inside the table, and the run goes on.
TEST(Index, atAndPastTheLimitsOfTheLineTable) {
    std::string full(6998, '\r');
    Reading fits(full, {});
    const v::ViewerState& s = *fits.last().state;
    EXPECT_EQ(s.lastLine, 6998);
    EXPECT_EQ(s.lineStart[6999], 6999);
    EXPECT_EQ(s.lineStart[7000], sentinel);

    Reading over(std::string(7500, '\r'), {});
    EXPECT_LE(over.last().state->lastLine, 6998);

    Reading endless("pTitle without a line end", {{host::keys::pageDown}});
    EXPECT_LE(endless.last().state->lastLine, 1);
    EXPECT_TRUE(endless.host->ended());
}

// The built-in block: the signature the binder looks for, a length in
// range, and blanks from the length up to the end of the text array.
TEST(Manuscript, theBuiltInBlockIsLaidOutAsTheReaderExpects) {
    const v::ManuscriptBlock& b = v::manuscript;
    EXPECT_EQ(std::string(b.signature, 16), v::manuscriptSignature);
    ASSERT_GE(b.manuscriptLength, 2);
    ASSERT_LE(b.manuscriptLength, v::manuscriptCapacity);
    for (unsigned p = b.manuscriptLength; p <= v::manuscriptCapacity; ++p) ASSERT_EQ(b.manuscriptText[p - 1], ' ') << p;
}

// Each move on a 348-line body, at 25 rows (23 in view) and at 50 (48).
// The keys of a case are paced: some are more than the keyboard buffer
// holds.
TEST(Navigation, movesThroughALongBody) {
    struct Case {
        const char* name;
        int rows;
        std::vector<Key> keys;
        int top;
    };
    const Case cases[] = {
        {"first page", 25, {}, 1},
        {"PgDn", 25, {keys::pageDown}, 23},
        {"PgDn twice", 25, {keys::pageDown, keys::pageDown}, 45},
        {"PgUp from 23..45", 25, {keys::pageDown, keys::pageUp}, 1},
        {"PgUp from 24..46", 25, {keys::pageDown, keys::down, keys::pageUp}, 2},
        {"PgUp from the last page", 25, {keys::end, keys::pageUp}, 304},
        {"PgUp on the first page", 25, {keys::pageUp}, 1},
        {"End", 25, {keys::end}, 326},
        {"PgDn from 308..330", 25, std::vector<Key>{keys::end} + repeat(keys::up, 18) + std::vector<Key>{keys::pageDown}, 326},
        {"PgDn to the end", 25, repeat(keys::pageDown, 20), 326},
        {"PgDn from 304..326", 25, {keys::end, keys::pageUp, keys::pageDown}, 326},
        {"Down", 25, {keys::down, keys::down}, 3},
        {"Up", 25, {keys::pageDown, keys::up}, 22},
        {"Up to the first page", 25, {keys::down, keys::up, keys::up}, 1},
        {"Home", 25, {keys::end, keys::home}, 1},
        {"Down on the last page", 25, {keys::end, keys::down}, 326},
        {"PgDn on the last page", 25, {keys::end, keys::pageDown}, 326},
        {"End on the last page", 25, {keys::end, keys::end}, 326},
        {"first page", 50, {}, 1},
        {"PgDn", 50, {keys::pageDown}, 48},
        {"PgDn twice", 50, {keys::pageDown, keys::pageDown}, 95},
        {"PgUp from 48..95", 50, {keys::pageDown, keys::pageUp}, 1},
        {"PgUp from 49..96", 50, {keys::pageDown, keys::down, keys::pageUp}, 2},
        {"End", 50, {keys::end}, 301},
        {"PgDn from 283..330", 50, std::vector<Key>{keys::end} + repeat(keys::up, 18) + std::vector<Key>{keys::pageDown}, 301},
        {"Down", 50, {keys::down}, 2},
        {"Up", 50, {keys::end, keys::up}, 300},
        {"Home", 50, {keys::pageDown, keys::home}, 1},
        {"Down on the last page", 50, {keys::end, keys::down}, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.rows << " rows");
        Reading run;
        run.start(fixtures::numberedLines(348), c.rows).run(std::vector<host::Batch>{host::paced(c.keys)});
        expectView(run.last(), c.rows, c.top, 348);
        EXPECT_EQ(run.host->bells(), 0);
    }
}

// The one-line moves scroll the view's rows and draw only the new row: the
// title row and the status row stay where they are.
TEST(Navigation, lineMovesScrollOnlyTheView) {
    for (Key k : {keys::down, keys::up}) {
        SCOPED_TRACE(int(k.scan));
        Reading run(fixtures::numberedLines(348), {{keys::pageDown}, {k}}, 25, 1);
        const Snapshot& s = run.last();
        expectView(s, 25, k.scan == keys::down.scan ? 24 : 22, 348);
        EXPECT_TRUE(fixtures::painted(s, fixtures::paintedCells(25, 0)));  // title row
        EXPECT_TRUE(fixtures::painted(s, fixtures::paintedCells(25, 2)));  // key bar
        fixtures::PaintedCell mid = fixtures::paintedCells(25, 1);
        mid.row += k.scan == keys::down.scan ? -1 : 1;
        EXPECT_TRUE(fixtures::painted(s, mid));  // moved with its row
    }
}

// A move that cannot be made does nothing at all: no redraw, no sound.
// PgUp and Home always redraw the first page, even when it is in view.
TEST(Navigation, aMoveThatCannotBeMadeDoesNothing) {
    const std::string longBody = fixtures::numberedLines(348);
    const std::string shortBody = fixtures::numberedLines(5);
    struct Case {
        const char* name;
        int rows;
        const std::string& text;
        std::vector<Key> setup;
        Key key;
        bool redraws;
        int top;
    };
    const Case cases[] = {
        {"Up on the first page", 25, longBody, {}, keys::up, false, 1},
        {"Up on the first page", 50, longBody, {}, keys::up, false, 1},
        {"Down on the last page", 25, longBody, {keys::end}, keys::down, false, 326},
        {"Space on the last page", 50, longBody, {keys::end}, keys::space, false, 301},
        {"PgDn on the last page", 25, longBody, {keys::end}, keys::pageDown, false, 326},
        {"short body: Down", 25, shortBody, {}, keys::down, false, 1},
        {"short body: Up", 25, shortBody, {}, keys::up, false, 1},
        {"short body: PgDn", 25, shortBody, {}, keys::pageDown, false, 1},
        {"short body: End", 25, shortBody, {}, keys::end, false, 1},
        {"short body: End", 50, shortBody, {}, keys::end, false, 1},
        {"short body: PgUp", 25, shortBody, {}, keys::pageUp, true, 1},
        {"short body: Home", 25, shortBody, {}, keys::home, true, 1},
        {"PgUp on the first page", 25, longBody, {}, keys::pageUp, true, 1},
        {"End on the last page", 25, longBody, {keys::end}, keys::end, true, 326},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.rows << " rows");
        Reading run(c.text, {c.setup, {c.key}}, c.rows, 1);
        const Snapshot& before = run.before(1);
        const Snapshot& after = run.last();
        int lastLine = &c.text == &shortBody ? 5 : 348;
        expectView(after, c.rows, c.top, lastLine);
        EXPECT_EQ(after.state->drawPos, before.state->drawPos);
        EXPECT_EQ(fixtures::painted(after, fixtures::paintedCells(c.rows, 1)), !c.redraws);
        if (!c.redraws) {
            EXPECT_TRUE(after.video == before.video) << "the screen changed";
        }
        EXPECT_EQ(run.host->bells(), 0);
        EXPECT_EQ(run.host->machine().counters.biosScrolls, 0u);
    }
}

// After a jump or a search has left the view reaching past the last line,
// Down and PgDn do nothing, End goes back to the last page, and Up draws the
// line above the top although lineNo is beyond lastLine.
TEST(Navigation, aViewReachingPastTheEnd) {
    ScriptConfig cfg;
    cfg.manuscript = fixtures::numberedLines(348);
    ScriptHost h(cfg);
    h.call([&] {
        v::ViewerState& s = reader::viewerState;
        s = v::ViewerState{};
        screen::display = {};
        present::render = {};
        v::pickCount = 0;
        screen::initDirectVideo();
        screen::initCursor();
        s.text = v::manuscript.manuscriptText;
        screen::setupDisplay(s);
        v::buildIndex(s);
        s.lineNo = 339;  // line 340 at the top: the view runs to 362
        s.drawPos = s.lineStart[340];
        present::drawPage(s);
        ASSERT_EQ(s.lineNo, 362);
        std::uint16_t drawPos = s.drawPos;

        for (auto move : {reader::lineDown, reader::pageDown}) {
            move(s);
            EXPECT_EQ(s.lineNo, 362);
            EXPECT_EQ(s.drawPos, drawPos);
        }
        s.ch = 72;  // the main loop leaves the Up key in ch
        reader::lineUp(s);
        Snapshot up = h.snapshot();
        expectView(up, 25, 339, 348);
        reader::goEnd(s);
        expectView(h.snapshot(), 25, 326, 348);
    });
    EXPECT_FALSE(h.halted());
}

// Extended keys that arrive with another key's code do what that key does.
TEST(KeyTable, keysReadAsAnotherKeysCode) {
    struct Case {
        const char* name;
        Key alias, key;
        int top;
    };
    const Case cases[] = {
        {"Space", keys::space, keys::down, 69},
        {"Alt+D", keys::extended(32), keys::space, 69},
        {"Alt+F9", keys::extended(112), keys::down, 69},
        {"Alt+F1", keys::extended(104), keys::up, 67},
        {"Alt+F10", keys::extended(113), keys::pageDown, 90},
        {"Alt+F2", keys::extended(105), keys::pageUp, 46},
        {"Ctrl+F10", keys::extended(103), keys::home, 1},
        {"Ctrl+PgUp", keys::ctrlPageUp, keys::home, 1},
        {"Alt+F8", keys::extended(111), keys::end, 326},
        {"Ctrl+PgDn", keys::ctrlPageDown, keys::end, 326},
        {"Shift+F3", keys::extended(86), keys::end, 326},
    };
    const std::vector<Key> setup = {keys::pageDown, keys::pageDown, keys::pageDown, keys::down};  // 68..90
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reading alias(fixtures::numberedLines(348), {setup, {c.alias}});
        Reading key(fixtures::numberedLines(348), {setup, {c.key}});
        expectView(alias.last(), 25, c.top, 348);
        EXPECT_TRUE(alias.last().video == key.last().video);
        EXPECT_EQ(alias.last().state->drawPos, key.last().state->drawPos);
    }
}

// Shift+F5, Shift+F6 and Shift+F7 arrive with the codes of Alt+1, Alt+2 and
// Alt+3 and jump like them, whatever the jump shows.
TEST(KeyTable, shiftF5ToF7ActAsAlt1ToAlt3) {
    std::string text = "#Menu\r1\x0f" "100 One\r2\x0f" "200 Two\r3\x0f" "300 Three\r";
    text += fixtures::numberedLines(345, "");
    const Key shifted[] = {keys::extended(88), keys::extended(89), keys::extended(90)};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Reading shift(text, {{keys::pageDown}, {shifted[n - 1]}});
        Reading alt(text, {{keys::pageDown}, {keys::alt(n)}});
        EXPECT_TRUE(shift.last().video == alt.last().video);
        EXPECT_EQ(shift.last().state->lineNo, alt.last().state->lineNo);
        EXPECT_EQ(shift.last().state->drawPos, alt.last().state->drawPos);
        EXPECT_EQ(shift.host->bells(), alt.host->bells());
        EXPECT_EQ(shift.host->clock(), alt.host->clock());
    }
}

// The letters f, r and p act as F, R and P: the run goes the same way.
TEST(KeyTable, lowerCaseLettersActAsCapitals) {
    struct Case {
        const char* header;
        char lower, upper;
    };
    const Case cases[] = {{"#Fixture", 'f', 'F'}, {"#Fixture", 'r', 'R'}, {"pFixture", 'p', 'P'}, {"fFixture", 'p', 'P'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.header << " " << c.lower);
        std::string text = fixtures::numberedLines(348, c.header);
        Reading lower(text, {{keys::pageDown}, {keys::ch(c.lower)}});
        Reading upper(text, {{keys::pageDown}, {keys::ch(c.upper)}});
        EXPECT_TRUE(lower.last().video == upper.last().video);
        EXPECT_EQ(lower.last().state->lineNo, upper.last().state->lineNo);
        EXPECT_EQ(lower.last().state->ch, upper.last().state->ch);
        EXPECT_EQ(lower.host->printerJobs(), upper.host->printerJobs());
        EXPECT_EQ(lower.host->halted(), upper.host->halted());
    }
}

// Keys in neither table, and keys whose action has nothing to act on here,
// change nothing on the screen: 0 and the letters other than F, R and P,
// the digits on a page without contents entries, the Alt-digits without
// menu picks, P without printing, Ctrl+F9 (read as 102, upper-cased to
// 70, which is F only when not extended) and extended keys not in the
// navigation table.
TEST(KeyTable, keysThatDoNothing) {
    std::vector<Key> idle = {keys::ch('0'), keys::enter, keys::tab, keys::backspace, keys::extended(102),
                             keys::extended(60), keys::left, keys::right, keys::ins, keys::del,
                             keys::extended(33), keys::extended(25), keys::extended(19)};
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == 'F' || c == 'R' || c == 'P') continue;
        idle.push_back(keys::ch(c));
        idle.push_back(keys::ch(static_cast<char>(c + 32)));
    }
    for (char d = '1'; d <= '9'; ++d) idle.push_back(keys::ch(d));
    for (int d = 0; d <= 9; ++d) idle.push_back(keys::alt(d));
    struct Case {
        std::string header;
        std::vector<Key> keys;
    };
    const Case cases[] = {{"#Fixture", idle}, {"#Fixture", {keys::ch('P'), keys::ch('p')}}, {"", {keys::ch('P')}}};
    for (const Case& c : cases) {
        for (Key k : c.keys) {
            SCOPED_TRACE(testing::Message() << "header '" << c.header << "', key " << int(k.character) << "/"
                                            << int(k.scan));
            Reading run(fixtures::numberedLines(348, c.header), {{keys::pageDown}, {k}}, 25, 1);
            ASSERT_TRUE(fixtures::painted(run.before(1), fixtures::paintedCells(25, 1)));
            EXPECT_TRUE(run.last().video == run.before(1).video) << "the screen changed";
            EXPECT_EQ(run.last().state->lineNo, 45);
            EXPECT_EQ(run.last().state->drawPos, run.before(1).state->drawPos);
            EXPECT_EQ(run.host->bells(), 0);
            EXPECT_EQ(run.host->clock(), 0u);
            EXPECT_EQ(run.host->printerJobs(), 0);
            EXPECT_FALSE(run.host->halted());
        }
    }
}

// With header kind "p" or "f", P starts the print job: the bottom row is
// written over (by the job's dialogue, and by the key bar drawn after it)
// while the view stays as it was.
TEST(KeyTable, pStartsThePrintJobWhenTheHeaderAllowsIt) {
    for (const char* header : {"pFixture", "fFixture"}) {
        SCOPED_TRACE(header);
        Reading run(fixtures::numberedLines(348, header), {{keys::pageDown}, {keys::ch('P')}}, 25, 1);
        const Snapshot& s = run.last();
        EXPECT_FALSE(fixtures::painted(s, fixtures::paintedCells(25, 2)));
        EXPECT_TRUE(fixtures::painted(s, fixtures::paintedCells(25, 1)));
        for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.row(r), run.before(1).row(r)) << "row " << r;
        EXPECT_EQ(s.state->lineNo, 45);
    }
}

// Esc ends the run with exit code 0, the screen blank in the start-up
// attribute.
TEST(KeyTable, escEndsTheRunWithExitCodeZero) {
    ScriptConfig cfg;
    cfg.manuscript = fixtures::numberedLines(348, "pFixture");
    cfg.startAttr = 0x1E;
    ScriptHost h(cfg);
    h.run({{keys::pageDown}, {keys::esc, keys::pageDown}, {keys::end}});
    EXPECT_TRUE(h.halted());
    EXPECT_FALSE(h.ended());
    EXPECT_EQ(h.exitCode(), 0);
    const Snapshot& s = h.snapshots().back();
    EXPECT_EQ(s.state->lineNo, 45);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(s.row(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(s.attrAt(1, r), 0x1E);
    }
}
