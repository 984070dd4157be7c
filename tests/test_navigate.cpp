// Navigation: the input field on the bottom row, find and highlight, and the
// section jumps through hidden line references.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "host/script.hpp"
#include "navigate/field.hpp"
#include "navigate/find.hpp"
#include "navigate/jump.hpp"
#include "pc/machine.hpp"
#include "screen/display.hpp"
#include "viewer/console.hpp"
#include "viewer/viewer.hpp"

using host::Key;
using host::ScriptConfig;
using host::ScriptHost;
using host::Snapshot;
namespace keys = host::keys;

namespace {

constexpr std::uint8_t fieldAttr = 0x1F;  // bright white on blue

std::string str(const viewer::String& s) { return std::string(reinterpret_cast<const char*>(s.data()), s.length()); }

// The characters of `count` cells of a row from a column.
std::string cells(const Snapshot& s, int column, int row, int count) {
    return s.row(row).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(count));
}

// Runs the reader until it first waits, so that the display, the index and
// every setting stand as at start.
void startViewer(ScriptHost& h) { h.run(std::vector<host::Batch>{}); }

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
                                             navigate::fieldAccepted));
        run.accepted = navigate::fieldAccepted;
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
        navigate::insertMode = c.insert;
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
        EXPECT_EQ(viewer::drawAttr, screen::normalAttr);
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
        screen::normalAttr = 0x2A;  // a scheme colour, so leaving drawAttr at it shows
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
    ASSERT_TRUE(navigate::insertMode);
    FieldRun first = editOnce(h, "66", 5, 24, {{keys::ins, keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(first.result, "56");
    EXPECT_FALSE(navigate::insertMode);
    FieldRun second = editOnce(h, "66", 5, 24, {{keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(second.result, "56");
    FieldRun third = editOnce(h, "66", 5, 24, {{keys::ins, keys::home, keys::ch('5'), keys::enter}});
    EXPECT_EQ(third.result, "566");
    EXPECT_TRUE(navigate::insertMode);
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
        navigate::insertMode = c.insert;
        // End first (or Home on the first cell for Backspace), so the first
        // key rule is spent and the cursor stands where the case needs it.
        Key setup = c.key.character == keys::backspace.character ? keys::home : keys::end;
        FieldRun run = editOnce(h, c.initial, 5, 24, {{setup}, {c.key}, {keys::enter}});
        ASSERT_EQ(run.before.size(), 3u);
        EXPECT_EQ(run.before[2].charAt(25, 25) != 0xFE, c.redrawn);
    }
}
