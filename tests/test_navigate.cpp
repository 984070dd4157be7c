// Navigation: the input field on the bottom row, find and highlight, and the
// section jumps through hidden line references.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script/script.hpp"
#include "navigate/field.hpp"
#include "navigate/find.hpp"
#include "navigate/jump.hpp"
#include "pc/machine.hpp"
#include "reader/reader.hpp"
#include "screen/display.hpp"
#include "viewer/console.hpp"

using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
using host::Snapshot;
namespace keys = host::keys;
using fixtures::startViewer;

namespace {

constexpr std::uint8_t fieldAttr = 0x1F;  // bright white on blue

std::string str(const viewer::String& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.length()); }

// The characters of `count` cells of a row from a column.
std::string cells(const Snapshot& s, int column, int row, int count) {
    return s.row(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
}

// ---------------------------------------------------------------- the field

// One edit of the field on row 25. Each batch enters when the field waits
// for a key, so the snapshot before a batch shows the field as the keys
// before it left it.
struct FieldRun {
    std::string result;
    std::uint16_t accepted = 9;
    std::vector<Snapshot> before;  // before each batch
    Snapshot after;
};

FieldRun editOnce(ScriptHost& h, const std::string& initial, std::uint8_t maxLength, std::uint8_t column,
                  const std::vector<std::vector<Key>>& batches) {
    FieldRun run;
    std::size_t base = h.snapshots().size();
    for (const auto& b : batches) h.queue(b);
    h.call([&] {
        run.result = str(navigate::editField(column, 25, viewer::String(initial.c_str()), maxLength,
                                             navigate::field.fieldAccepted));
        run.accepted = navigate::field.fieldAccepted;
    });
    for (std::size_t i = base; i < h.snapshots().size(); ++i) run.before.push_back(h.snapshots()[i]);
    run.after = h.snapshot();
    return run;
}

}  // namespace

// The page-length field and its neighbours: what typing, the cursor keys,
// Backspace and Del make of the text, where the cursor stands before the
// last key, and what the cells show then.
TEST(Field, keysEditTheTextAndKeepTheCursorOnItsCell) {
    using keys::backspace, keys::del, keys::end, keys::enter, keys::home, keys::ins, keys::left, keys::right;
    struct Case {
        const char* name;
        std::string initial;
        std::uint8_t maxLength;
        bool insert;              // insertMode at the start
        std::vector<Key> keys;    // then Enter, in a batch of its own
        std::string shown;        // the field's cells before Enter
        int cursor;               // cursor column before Enter
        std::string result;
    };
    const Key tilde = keys::ch('~'), high{200, 0}, brace = keys::ch('}');
    const Case cases[] = {
        {"nothing typed", "66", 5, true, {}, "66   ", 26, "66"},
        {"first key replaces", "66", 5, true, {keys::ch('7')}, "7    ", 25, "7"},
        {"End keeps the text", "66", 5, true, {end, keys::ch('7')}, "667  ", 27, "667"},
        {"overwrite from Home", "66", 5, false, {home, keys::ch('5')}, "56   ", 25, "56"},
        {"overwrite at the end appends", "66", 5, false, {end, keys::ch('1'), keys::ch('2')}, "6612 ", 28, "6612"},
        {"insert in the middle", "abcd", 5, true, {home, right, keys::ch('X')}, "aXbcd", 26, "aXbcd"},
        {"fifth character keeps the cursor on the last cell", "abcd", 5, true, {end, keys::ch('e')}, "abcde", 28,
         "abcde"},
        {"full field refuses in insert mode", "abcd", 5, true, {end, keys::ch('e'), keys::ch('f')}, "abcde", 28,
         "abcde"},
        {"full field replaces the last cell in overwrite mode", "12345", 5, false,
         {end, keys::ch('a'), keys::ch('b')}, "1234b", 28, "1234b"},
        {"Backspace on the first cell", "66", 5, true, {home, backspace}, "66   ", 24, "66"},
        {"Backspace at the end", "66", 5, true, {backspace}, "6    ", 25, "6"},
        {"Del on the first cell", "66", 5, true, {home, del}, "6    ", 24, "6"},
        {"Del past the last character", "66", 5, true, {del}, "66   ", 26, "66"},
        {"Left then Del", "abc", 5, true, {left, left, del}, "ac   ", 25, "ac"},
        {"Left stops on the first cell", "ab", 5, true, {left, left, left, left}, "ab   ", 24, "ab"},
        {"Right stops past the last character", "ab", 5, true, {home, right, right, right, right}, "ab   ", 26,
         "ab"},
        {"Right never passes the last cell", "abcde", 5, true, {home, right, right, right, right, right, right},
         "abcde", 28, "abcde"},
        {"End on an empty text", "", 5, true, {end}, "     ", 24, ""},
        {"End on a full text", "abcde", 5, true, {home, end}, "abcde", 28, "abcde"},
        {"tilde is not typeable and ends the first-key rule", "66", 5, true, {tilde, keys::ch('7')}, "667  ", 27,
         "667"},
        {"a byte above 127 is not typeable either", "66", 5, true, {high, keys::ch('7'), high}, "667  ", 27, "667"},
        {"the closing brace is typeable", "66", 5, true, {brace}, "}    ", 25, "}"},
        {"an extended key that reads as a letter is not typed", "66", 5, true, {keys::extended('A'), keys::ch('7')},
         "667  ", 27, "667"},
        {"Ins as the first key keeps the text", "66", 5, true, {ins, keys::ch('7')}, "667  ", 27, "667"},
        {"an offered text longer than the field", "abcdefg", 5, true, {}, "abcde", 28, "abcdefg"},
        {"longer text: Backspace on the last cell", "abcdefg", 5, true, {backspace}, "abcef", 27, "abcefg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(ScriptConfig{});
        startViewer(h);
        navigate::field.insertMode = c.insert;
        FieldRun run = editOnce(h, c.initial, c.maxLength, 24, {c.keys, {enter}});
        ASSERT_EQ(run.before.size(), 2u);
        const Snapshot& s = run.before[1];
        EXPECT_EQ(cells(s, 24, 25, 5), c.shown);
        for (int col = 24; col < 29; ++col) EXPECT_EQ(s.attrAt(col, 25), fieldAttr) << "column " << col;
        EXPECT_EQ(cells(s, 29, 25, 3), cells(run.before[0], 29, 25, 3)) << "cells right of the field stay";
        EXPECT_TRUE(s.cursorVisible);
        EXPECT_EQ(s.cursorColumn, c.cursor);
        EXPECT_EQ(s.cursorRow, 25);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.accepted, 1);
        EXPECT_FALSE(run.after.cursorVisible);
        EXPECT_EQ(viewer::drawAttr, screen::display.normalAttr);
    }
}

// How an edit ends: the code alone decides, and only the plain Esc puts the
// offered text back; the typed cells stay on the screen.
TEST(Field, theLastCodeDecidesAcceptedAndResult) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string result;
        std::uint16_t accepted;
        std::string shown;
    };
    const Case cases[] = {
        {"Enter first accepts the offered text", {keys::enter}, "66", 1, "66   "},
        {"Esc first", {keys::esc}, "66", 0, "66   "},
        {"Esc after typing", {keys::ch('1'), keys::ch('2'), keys::esc}, "66", 0, "12   "},
        {"extended 13 accepts", {keys::ch('1'), keys::extended(13)}, "1", 1, "1    "},
        {"extended 27 gives the text as edited", {keys::ch('1'), keys::ch('2'), keys::extended(27)}, "12", 0,
         "12   "},
        {"emptied field", {keys::backspace, keys::backspace, keys::enter}, "", 1, "     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(ScriptConfig{});
        startViewer(h);
        screen::display.normalAttr = 0x2A;  // a scheme colour, so leaving drawAttr at it shows
        FieldRun run = editOnce(h, "66", 5, 24, {c.keys});
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.accepted, c.accepted);
        EXPECT_EQ(cells(run.after, 24, 25, 5), c.shown);
        EXPECT_FALSE(run.after.cursorVisible);
        EXPECT_EQ(viewer::drawAttr, 0x2A);
    }
}

// Ins holds for later fields: an overwrite chosen in one dialogue is still
// on in the next, until another Ins.
TEST(Field, insertModeCarriesAcrossCalls) {
    ScriptHost h(ScriptConfig{});
    startViewer(h);
    ASSERT_TRUE(navigate::field.insertMode);
    FieldRun first = editOnce(h, "66", 5, 24, {{keys::ins, keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(first.result, "56");
    EXPECT_FALSE(navigate::field.insertMode);
    FieldRun second = editOnce(h, "66", 5, 24, {{keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(second.result, "56");
    FieldRun third = editOnce(h, "66", 5, 24, {{keys::ins, keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(third.result, "566");
    EXPECT_TRUE(navigate::field.insertMode);
}

// A key that changes nothing leaves the cells alone; the others redraw the
// whole field. A cell painted inside the field between two keys shows which.
TEST(Field, onlyKeysThatActRedrawTheField) {
    struct Case {
        const char* name;
        std::string initial;
        bool insert;
        Key key;
        bool redrawn;
    };
    const Case cases[] = {
        {"full field in insert mode", "abcde", true, keys::ch('x'), false},
        {"full field in overwrite mode", "abcde", false, keys::ch('x'), true},
        {"Ins", "ab", true, keys::ins, false},
        {"Backspace on the first cell", "ab", true, keys::backspace, false},
        {"Del past the end", "ab", true, keys::del, true},
        {"Home", "ab", true, keys::home, true},
        {"a key without a function", "ab", true, keys::f1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptConfig cfg;
        auto waits = std::make_shared<int>(0);
        cfg.onWait = [waits](ScriptHost& host) {
            // The first wait is the reader's own; the third is the field's
            // second, after its first key.
            if (++*waits != 3) return;
            pc::Machine& m = host.machine();
            m.storeWord(m.videoSegment(), static_cast<std::uint16_t>(24 * 160 + 24 * 2), pc::word(0x5A, 0xFE));
        };
        ScriptHost h(cfg);
        startViewer(h);
        navigate::field.insertMode = c.insert;
        // End first (or Home on the first cell for Backspace), so the first
        // key rule is spent and the cursor stands where the case needs it.
        Key setup = c.key.character == keys::backspace.character ? keys::home : keys::end;
        FieldRun run = editOnce(h, c.initial, 5, 24, {{setup}, {c.key}, {keys::enter}});
        ASSERT_EQ(run.before.size(), 3u);
        EXPECT_EQ(run.before[2].charAt(25, 25) != 0xFE, c.redrawn);
    }
}

// ---------------------------------------------------------------- find

namespace {

constexpr std::uint8_t foundColour = 0x1A;  // light green on blue
const std::string notFoundShown = "    NOT FOUND   ";

std::vector<Key> findKeys(const std::string& text) {
    std::vector<Key> k{keys::ch('F')};
    for (Key t : host::typed(text)) k.push_back(t);
    k.push_back(keys::enter);
    return k;
}

// A row with the cells in the hit's colour as their characters and every
// other cell as '.', cut after the last highlighted cell.
std::string hitCells(const Snapshot& s, int row, std::uint8_t attr = foundColour) {
    std::string out;
    for (int c = 1; c <= 80; ++c) out.push_back(s.attrAt(c, row) == attr ? static_cast<char>(s.charAt(c, row)) : '.');
    return out.substr(0, out.find_last_not_of('.') + 1);
}

// Rows of the view that show any cell in the hit's colour.
std::vector<int> rowsWithHits(const Snapshot& s) {
    std::vector<int> rows;
    for (int r = 1; r <= 25; ++r)
        if (!hitCells(s, r).empty()) rows.push_back(r);
    return rows;
}

ScriptConfig withBody(const std::string& body, const std::string& header = "#Find\r") {
    ScriptConfig cfg;
    cfg.manuscript = header + body;
    return cfg;
}

}  // namespace

// One F: where the view goes, which cells light up, and what the search
// steps over. Found cases name the row and the highlighted cells; the
// others show the not-found message and leave the first page.
TEST(Find, oneSearchMovesTheViewAndHighlightsTheHit) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        int row;              // 0: not found
        std::string hit;      // hitCells of that row
        int top = 1;          // line on row 2 afterwards
    };
    const std::string lines250 = fixtures::numberedLines(250, "");
    const Case cases[] = {
        {"typed in capitals, stored in small letters", "one two\r", "TWO", 2, "....two"},
        {"typed in small letters, stored mixed", "A Long Word\r", "long", 2, "..Long"},
        {"a style code inside the word", "o\x03ne\r", "one", 2, "one"},
        {"a style code before the word", "x \x06one\x05 y\r", "one", 2, "..one"},
        {"the restart rule: ab in aab", "aab\r", "ab", 0, ""},
        {"the restart rule: the in tthe", "tthe\r", "the", 0, ""},
        {"ab in xab", "xab\r", "ab", 2, ".ab"},
        {"hidden digits are never matched", "x\x0f" "123y\r", "123", 0, ""},
        {"a marker between two characters", "x\x0f" "123y\r", "xy", 2, "xy"},
        {"a marker and its digits earlier on the line", "ab\x0f" "12 cd\r", "cd", 2, "...cd"},
        {"a leading tab", "\tword\r", "word", 2, "........word"},
        {"a tab breaks a match", "a\tb\r", "ab", 0, ""},
        {"a line end breaks a match", "a\rb\r", "ab", 0, ""},
        {"a one-character hit on the first byte of a line", "xyz\rZeta\r", "z", 2, "..z"},
        {"the first byte of the body", "One two one\r", "one", 2, "One"},
        {"line 5", lines250, "Line 005", 6, "Line 005"},
        {"line 10", lines250, "Line 010", 11, "Line 010"},
        {"line 11", lines250, "Line 011", 12, "Line 011", 1},
        {"line 12", lines250, "Line 012", 12, "Line 012", 2},
        {"line 200", lines250, "Line 200", 12, "Line 200", 190},
        {"the last line", lines250, "Line 250", 12, "Line 250", 240},
        {"a hit in the header line is not found", "body\r", "Find", 0, ""},
        {"the blank after the text ends a hit", "ab", "b ", 2, ".b "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withBody(c.body));
        h.run({findKeys(c.text)});
        const Snapshot& after = h.snapshots().back();
        EXPECT_EQ(h.bells(), 0);
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
        if (c.row == 0) {
            ASSERT_EQ(h.delayRows().size(), 1u);
            EXPECT_EQ(h.delayRows()[0].substr(0, 16), notFoundShown);
            EXPECT_EQ(after.state->lineNo, 23);
            EXPECT_EQ(after.state->lastFindPos, 0);
            EXPECT_TRUE(rowsWithHits(after).empty());
            continue;
        }
        EXPECT_TRUE(h.delayRows().empty());
        EXPECT_EQ(after.state->lineNo, c.top - 1 + 23);
        EXPECT_EQ(rowsWithHits(after), std::vector<int>{c.row});
        EXPECT_EQ(hitCells(after, c.row), c.hit);
        if (c.top > 1) {
            EXPECT_EQ(fixtures::lineOnRow(after, 2), c.top);
        }
    }
}

// The view after a hit near the end reaches past the last line: the rows
// below it are blank and the position reads End.
TEST(Find, aHitOnTheLastLinesLeavesBlankRowsBelow) {
    ScriptHost h(withBody(fixtures::numberedLines(250, "")));
    h.run({findKeys("Line 249")});
    const Snapshot& after = h.snapshots().back();
    EXPECT_EQ(fixtures::lineOnRow(after, 12), 249);
    EXPECT_EQ(fixtures::lineOnRow(after, 13), 250);
    for (int r = 14; r <= 24; ++r) EXPECT_EQ(fixtures::lineOnRow(after, r), 0) << "row " << r;
    EXPECT_EQ(after.row(25).substr(0, 7), " End   ");
    EXPECT_EQ(after.row(25).substr(75, 4), " 261");
}

// A match with a marker inside it lights exactly the matched characters
// the page shows, where it shows them; marker digits are never written.
TEST(Find, aMatchAcrossAMarkerLightsOnlyItsShownCharacters) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        std::string shown;  // the row as the page draws it
        std::string hit;
    };
    const Case cases[] = {
        {"marker and digits inside the word", "An o\x0f" "12ne here\r", "one", "An one here", "...one"},
        {"marker inside, found again later", "o\x0f" "7ne and one\r", "one", "one and one", "one"},
        // The page hides only the digits right behind a marker; the search
        // steps over the style codes and then the digits. Here the page shows
        // the digits between the matched letters, and they keep their cells.
        {"style code between marker and digits", "o\x0f\x03" "12ne\r", "one", "o12ne", "o..ne"},
        {"marker right at the start of the match", "x \x0f" "40one\r", "one", "x one", "..one"},
        {"marker as the last thing before the line end", "ab\x0f" "9\r", "ab", "ab", "ab"},
        // After a marker the search compares the next byte even when it is a
        // second marker, and then the digits behind that one, which the page
        // hides: such a hit lights nothing rather than write the digits.
        {"digits behind a second marker", "x\x0f\x0f" "12y\r", "12", "xy", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withBody(c.body));
        h.run({findKeys(c.text)});
        const Snapshot& after = h.snapshots().back();
        std::string row = after.row(2);
        EXPECT_EQ(row.substr(0, c.shown.size()), c.shown);
        EXPECT_EQ(row.find_first_not_of(' ', c.shown.size()), std::string::npos) << row;
        EXPECT_EQ(hitCells(after, 2), c.hit);
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

// The hit's colour per adapter: green on blue on colour screens, black on
// grey on the monochrome one.
TEST(Find, theHitColourFollowsTheAdapter) {
    struct Case {
        pc::Adapter adapter;
        std::uint8_t attr;
    };
    for (const Case& c : {Case{pc::Adapter::mda, 0x70}, Case{pc::Adapter::cga, 0x1A}, Case{pc::Adapter::ega, 0x1A},
                          Case{pc::Adapter::vga, 0x1A}}) {
        SCOPED_TRACE(int(c.adapter));
        ScriptConfig cfg = withBody("say one\r");
        cfg.adapter = c.adapter;
        ScriptHost h(cfg);
        h.run({findKeys("one")});
        EXPECT_EQ(hitCells(h.snapshots().back(), 2, c.attr), "....one");
    }
}

// R continues after the previous hit, never wraps, and once past the last
// hit keeps showing the message from the same place.
TEST(Find, repeatWalksOnAndStopsAtTheLastHit) {
    ScriptHost h(withBody("One two one\rnone\r"));
    h.run({findKeys("one"), {keys::ch('r')}, {keys::ch('R')}, {keys::ch('R')}, {keys::ch('R')}});
    const auto& snaps = h.snapshots();
    ASSERT_EQ(snaps.size(), 6u);
    EXPECT_EQ(hitCells(snaps[1], 2), "One");
    EXPECT_EQ(hitCells(snaps[2], 2), "........one");
    EXPECT_EQ(hitCells(snaps[3], 3), ".one");
    EXPECT_EQ(rowsWithHits(snaps[3]), std::vector<int>{3});
    std::uint16_t last = snaps[3].state->lastFindPos;
    for (int k = 4; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(snaps[k].state->lastFindPos, last);
        EXPECT_EQ(hitCells(snaps[k], 3), ".one") << "the view is not redrawn";
    }
    ASSERT_EQ(h.delayRows().size(), 2u);
    for (const std::string& r : h.delayRows()) EXPECT_EQ(r.substr(0, 16), notFoundShown);
    EXPECT_EQ(h.bells(), 0);
    EXPECT_EQ(h.clock(), 4000u);
}

// What the prompt's ending leaves for F and R: Enter alone searches the old
// text again from the top; Esc keeps the text but R does nothing until a
// field ends with Enter; an emptied field stops both.
TEST(Find, thePromptDecidesWhetherFAndRSearch) {
    ScriptHost h(withBody("two x two\rtwo\r"));
    h.run({findKeys("two"),                                              // 1: first hit, row 2
           {keys::ch('R')},                                               // 2: second hit, row 2
           {keys::ch('F'), keys::enter},                                  // 3: from the top again
           {keys::ch('R'), keys::ch('R')},                                // 4: on to row 3
           {keys::ch('F'), keys::ch('x'), keys::esc},                     // 5: Esc: nothing
           {keys::ch('R')},                                               // 6: still nothing
           {keys::ch('F'), keys::backspace, keys::backspace, keys::backspace, keys::enter},  // 7: emptied
           {keys::ch('R')},                                               // 8: nothing
           {keys::ch('F'), keys::enter}});                                // 9: nothing: empty text
    const auto& s = h.snapshots();
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(hitCells(s[1], 2), "two");
    EXPECT_EQ(hitCells(s[2], 2), "......two");
    EXPECT_EQ(hitCells(s[3], 2), "two");
    EXPECT_EQ(hitCells(s[4], 3), "two");
    std::uint16_t last = s[4].state->lastFindPos;
    for (std::size_t k = 5; k < s.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s[k].state->lastFindPos, last);
        EXPECT_EQ(hitCells(s[k], 3), "two") << "nothing redrew the view";
        EXPECT_EQ(s[k].row(25).substr(0, 17), s[1].row(25).substr(0, 17)) << "the key bar is back";
        EXPECT_FALSE(s[k].cursorVisible);
    }
    EXPECT_EQ(str(navigate::find.findText), "");
    EXPECT_TRUE(h.delayRows().empty());
}

// The field of F: the prompt, then the old text offered in columns 7..34,
// with the cursor after it.
TEST(Find, thePromptOffersThePreviousText) {
    ScriptHost h(withBody("alpha beta\r"));
    h.run({findKeys("beta"), {keys::ch('F')}, {keys::esc}});
    const Snapshot& s = h.snapshots()[2];
    EXPECT_EQ(s.row(25).substr(0, 34), "Find: beta" + std::string(24, ' '));
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(s.attrAt(c, 25), 0x1E);
    for (int c = 7; c <= 34; ++c) EXPECT_EQ(s.attrAt(c, 25), fieldAttr);
    EXPECT_EQ(s.row(25).substr(34, 10), h.snapshots()[1].row(25).substr(34, 10)) << "the rest of the row stays";
    EXPECT_TRUE(s.cursorVisible);
    EXPECT_EQ(s.cursorColumn, 11);
}

// R after an F that found nothing: no search has succeeded, so R starts at
// the top of the body like F, never before it. The header holds the text,
// so a scan from anywhere earlier would find it there.
TEST(Find, repeatBeforeAnyHitStartsAtTheBody) {
    ScriptHost h(withBody("nothing here\r", "#Where is Waldo\r"));
    h.run({findKeys("waldo"), {keys::ch('R')}});
    ASSERT_EQ(h.delayRows().size(), 2u);
    for (const std::string& r : h.delayRows()) EXPECT_EQ(r.substr(0, 16), notFoundShown);
    const Snapshot& after = h.snapshots().back();
    EXPECT_EQ(after.state->lastFindPos, 0);
    EXPECT_EQ(after.state->lineNo, 23);
    EXPECT_TRUE(rowsWithHits(after).empty());
}

// A manuscript that fills the block: the scan ends at the blank after the
// text and reads nothing beyond it, also when the text ends in a marker.
TEST(Find, aFullManuscriptIsScannedToItsLastByteOnly) {
    struct Case {
        const char* name;
        std::string tail;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {"a hit on the last byte", "endzq", "zq", true},
        {"no hit, a marker and digits at the end", "end\x0f" "12", "zq", false},
        {"no hit, a bare marker at the end", "end\x0f", "zq", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body;
        while (body.size() + 60 < 19999 - 6 - c.tail.size()) body += std::string(59, 'w') + "\r";
        body += std::string(19999 - 6 - c.tail.size() - body.size(), 'v') + c.tail;
        ScriptConfig cfg = withBody(body);
        ASSERT_EQ(cfg.manuscript.size(), 19999u);
        ScriptHost h(cfg);
        h.run({findKeys(c.text)});
        EXPECT_EQ(h.delayRows().empty(), c.found);
        if (c.found) {
            EXPECT_EQ(h.snapshots().back().state->lastFindPos, 19999);
        }
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

// ---------------------------------------------------------------- jumps

namespace {

// A body of `count` lines "Line 001 ".. in which some lines are replaced by
// the text given for them. The blank after each number keeps the digit keys'
// scan counting every line end: the byte right behind a digit is stepped
// over uncounted.
std::string bodyWith(const std::vector<std::pair<int, std::string>>& lines, int count = 300) {
    std::string body;
    char numbered[24];
    for (int n = 1; n <= count; ++n) {
        std::string text;
        for (const auto& [line, t] : lines)
            if (line == n) text = t;
        if (text.empty()) {
            std::snprintf(numbered, sizeof numbered, "Line %03d ", n);
            text = numbered;
        }
        body += text + "\r";
    }
    return body;
}

const std::string invalidShown = "Invalid line number ";

struct JumpOutcome {
    int top;      // line on row 2 afterwards
    int bells;
    bool message; // "Invalid line number" was shown
};

JumpOutcome outcomeOf(const ScriptHost& h) {
    const Snapshot& after = h.snapshots().back();
    bool message = !h.delayRows().empty() && h.delayRows()[0].substr(0, invalidShown.size()) == invalidShown;
    return {after.state->lineNo - 22, h.bells(), message};
}

}  // namespace

// A digit key on the first page: the entry it follows, the number behind
// the marker, and what leads nowhere.
TEST(Jump, digitKeysFollowTheEntriesOnTheScreen) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> lines;
        char key;
        int top;            // 1: the view stays
        bool invalid = false;
    };
    const Case cases[] = {
        {"an entry leads to its line", {{3, "1\x0f" "120 Intro"}}, '1', 120},
        {"leading zeros", {{3, "1\x0f" "00012 Start"}}, '1', 12},
        {"five digits count, the rest are read past", {{3, "1\x0f" "0001234 Start"}}, '1', 12},
        {"1234567 names 12345, past the last line", {{3, "1\x0f" "1234567 Far"}}, '1', 1, true},
        {"a number past 16 bits is not folded", {{3, "1\x0f" "65537 Far"}}, '1', 1, true},
        {"the number 0", {{3, "1\x0f" "0 Zero"}}, '1', 1, true},
        {"a marker without digits", {{3, "1\x0f" "Nothing"}}, '1', 1, true},
        {"the last line", {{3, "1\x0f" "300 End"}}, '1', 300},
        {"one past the last line", {{3, "1\x0f" "301 End"}}, '1', 1, true},
        {"a style code between digit and marker", {{3, "\x06" "2\x04\x0f" "40 Two"}}, '2', 40},
        {"a blank between digit and marker", {{3, "2 \x0f" "40 Two"}}, '2', 1},
        {"the second 1 is stepped over", {{3, "11\x0f" "40"}}, '1', 1},
        {"the first qualifying digit wins", {{3, "2\x0f" "50 then 2\x0f" "60"}}, '2', 50},
        {"a digit without a marker is passed by", {{3, "2 and 2\x0f" "60"}}, '2', 60},
        {"a hidden digit counts like a shown one", {{3, "x\x0f" "3\x0f" "70"}}, '3', 70},
        {"the line just below the view", {{24, "5\x0f" "30 Five"}}, '5', 30},
        {"two lines below the view", {{25, "5\x0f" "30 Five"}}, '5', 1},
        {"a digit that ends a line hides that line end from the count", {{10, "x5"}, {25, "5\x0f" "30 Five"}}, '5',
         30},
        {"the digit 0 is no key", {{3, "0\x0f" "30 Zero"}}, '0', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withBody(bodyWith(c.lines), "#Jumps\r"));
        h.run({{keys::ch(c.key)}});
        JumpOutcome o = outcomeOf(h);
        EXPECT_EQ(o.top, c.top);
        EXPECT_EQ(o.bells, c.invalid ? 1 : 0);
        EXPECT_EQ(o.message, c.invalid);
        EXPECT_EQ(h.delayRows().size(), c.invalid ? 1u : 0u);
        if (c.top != 1) {
            EXPECT_EQ(fixtures::lineOnRow(h.snapshots().back(), 2), c.top);
        }
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

// A jump to the last line shows it on row 2 with blank rows below, and the
// position reads End; the bell rings once for a bad number, before the
// message, and the key bar comes back after it.
TEST(Jump, theLastLineAndABadNumber) {
    ScriptHost h(withBody(bodyWith({{2, "1\x0f" "300 last  2\x0f" "999 bad"}}), "#Jumps\r"));
    h.run({{keys::ch('1')}, {keys::home}, {keys::ch('2')}});
    const auto& s = h.snapshots();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(fixtures::lineOnRow(s[1], 2), 300);
    for (int r = 3; r <= 24; ++r) EXPECT_EQ(fixtures::lineOnRow(s[1], r), 0) << "row " << r;
    EXPECT_EQ(s[1].row(25).substr(0, 7), " End   ");
    EXPECT_EQ(s[1].state->lineNo, 322);

    EXPECT_EQ(h.bells(), 1);
    ASSERT_EQ(h.delayRows().size(), 1u);
    EXPECT_EQ(h.delayRows()[0].substr(0, invalidShown.size()), invalidShown);
    // Standard output holds the line numbers of the bottom row and the bell
    // between the last two: it rang while the view was still the first page.
    const std::string& out = h.output();
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(out.substr(out.size() - 9), "  23\a  23");
    EXPECT_EQ(s[3].state->lineNo, 23);
    EXPECT_EQ(s[3].row(25).substr(0, 18), s[0].row(25).substr(0, 18));
}

// Alt+digits and Alt+0 through the menu picks, from wherever the view is.
TEST(Jump, altKeysFollowTheMenuPicks) {
    const std::string menu30 = "Menu: 1\x0f" "100 One, 2\x0f" "200 Two";
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> lines;
        std::vector<Key> keys;  // after End, so the view is away from the menu
        int top;                // 278: the view stays on the last page
    };
    const Case cases[] = {
        {"Alt+1", {{30, menu30}}, {keys::alt(1)}, 100},
        {"Alt+2", {{30, menu30}}, {keys::alt(2)}, 200},
        {"Shift+F6 acts as Alt+2", {{30, menu30}}, {keys::extended(89)}, 200},
        {"Shift+F5 acts as Alt+1", {{30, menu30}}, {keys::extended(88)}, 100},
        {"Alt+3 with two picks", {{30, menu30}}, {keys::alt(3)}, 278},
        {"Alt+9 with nine picks",
         {{4, "\x0f" "11\x0f" "12\x0f" "13\x0f" "14\x0f" "15\x0f" "16\x0f" "17\x0f" "18\x0f" "19\x0f" "20"}},
         {keys::alt(9)}, 19},
        {"Alt+4 counts the fourth marker, whatever digit shows", {{4, "9\x0f" "11 8\x0f" "12 7\x0f" "13 6\x0f" "14"}},
         {keys::alt(4)}, 14},
        {"markers below line 99 are no picks", {{100, "1\x0f" "50"}}, {keys::alt(1)}, 278},
        {"Alt+0 with the first pick on line 30", {{30, menu30}}, {keys::alt(0)}, 23},
        {"Alt+0 with the first pick opening line 30", {{30, "\x0f" "100 One"}}, {keys::alt(0)}, 22},
        {"Alt+0 with the first pick on line 9", {{9, menu30}}, {keys::alt(0)}, 2},
        {"Alt+0 with the first pick on line 8", {{8, menu30}}, {keys::alt(0)}, 1},
        {"Alt+0 with the first pick on line 5", {{5, menu30}}, {keys::alt(0)}, 1},
        {"Alt+0 without picks", {}, {keys::alt(0)}, 278},
        {"Alt+1 without picks", {}, {keys::alt(1)}, 278},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHost h(withBody(bodyWith(c.lines), "#Jumps\r"));
        h.run({{keys::end}, c.keys});
        const Snapshot& after = h.snapshots().back();
        EXPECT_EQ(after.state->lineNo - 22, c.top);
        EXPECT_EQ(h.bells(), 0);
        EXPECT_TRUE(h.delayRows().empty());
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}

// Alt+0 puts the first pick's line on row 9, the menu's heading above it;
// a pick on the last lines leaves the view alone.
TEST(Jump, altZeroShowsTheMenuPage) {
    {
        ScriptHost h(withBody(bodyWith({{30, "Menu: 1\x0f" "100 One"}}), "#Jumps\r"));
        h.run({{keys::end}, {keys::alt(0)}});
        const Snapshot& after = h.snapshots().back();
        EXPECT_EQ(fixtures::lineOnRow(after, 2), 23);
        EXPECT_EQ(after.row(9).substr(0, 10), "Menu: 1 On");
    }
    struct Case {
        const char* name;
        int count;  // lines of the body
        int line;   // the line that holds the first pick
        bool atStart;
        bool moves;
    };
    const Case cases[] = {
        {"on the last line", 40, 40, false, false},
        {"inside the second-to-last line", 40, 39, false, false},
        {"opening the second-to-last line", 40, 39, true, true},
        {"inside the third-to-last line", 40, 38, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.atStart ? "\x0f" "5 pick" : "pick \x0f" "5";
        ScriptHost h(withBody(bodyWith({{c.line, text}}, c.count), "#Jumps\r"));
        h.run({{keys::end}, {keys::alt(0)}});
        int expectedTop = c.moves ? (c.atStart ? c.line - 8 : c.line + 1 - 8) : c.count - 22;
        EXPECT_EQ(h.snapshots().back().state->lineNo - 22, expectedTop);
        EXPECT_EQ(viewer::outOfRangeReads, 0u);
    }
}
