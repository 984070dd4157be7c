/*
 * Runs one edit of a text field as a loop over keys, on top of the screen's own cursor. editField
 * sets up a FieldState and the shared drawAttr, then hands each key to the extended or the plain
 * handler. These change fieldText and fieldPos, move the cursor by the same step and redraw the
 * field from its text. Drawing takes its row from the cursor, so the cursor has to be on the
 * field's row before any redraw.
 */
#include "navigate/field.hpp"

#include "pc/keyboard.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace navigate {

FieldSettings field;

namespace {

constexpr std::uint8_t codeBackspace = 8;
constexpr std::uint8_t codeEnter = 13;
constexpr std::uint8_t codeEsc = 27;

using screen::lastColumn;

std::uint8_t fieldAttr() { return screen::attrOf(15, 1); }  // bright white on blue

// Positions count from 1, hence the - 1: with fieldStart 20, fieldPos 6 is column 25.
void cursorToFieldPos(const FieldState& f) {
    screen::cursorGoto(static_cast<std::uint8_t>(f.fieldStart + f.fieldPos - 1), screen::cursorRow());
}

// The cursor moves relative to where it stands, as the field's invariant
// keeps it on fieldStart + fieldPos - 1.
void cursorStep(int delta) {
    screen::cursorGoto(static_cast<std::uint8_t>(screen::cursorColumn() + delta), screen::cursorRow());
}

void handleExtendedKey(FieldState& f, std::uint8_t key) {
    switch (key) {
        case pc::scanLeft:
            if (f.fieldPos > 1) {
                --f.fieldPos;
                cursorStep(-1);
                redrawField(f);
            }
            break;
        case pc::scanRight:
            // The cursor may stand one past the text, where typing appends, but not beyond the
            // field: with 3 characters in 10 cells it stops at position 4.
            if (f.fieldPos < f.maxLength && f.fieldPos <= f.fieldText.length()) {
                ++f.fieldPos;
                cursorStep(1);
                redrawField(f);
            }
            break;
        case pc::scanHome:
            screen::cursorGoto(static_cast<std::uint8_t>(f.fieldStart), screen::cursorRow());
            f.fieldPos = 1;
            redrawField(f);
            break;
        case pc::scanEnd: {
            std::uint16_t length = f.fieldText.length();
            f.fieldPos = length < f.maxLength ? static_cast<std::uint16_t>(length + 1) : length;
            if (f.fieldPos < 1) f.fieldPos = 1;
            cursorToFieldPos(f);
            redrawField(f);
            break;
        }
        case pc::scanDel:
            fieldDelete(f);
            break;
        case pc::scanIns:
            field.insertMode = !field.insertMode;  // the cursor keeps its shape
            break;
        default:
            break;
    }
}

void handlePlainKey(FieldState& f, std::uint8_t key) {
    if (isTypeable(key)) {
        fieldInsert(f, key);
    } else if (key == codeBackspace) {
        // Stepping left first makes fieldDelete remove the character before the cursor: in "abc"
        // at position 3, the b goes.
        if (f.fieldPos > 1) {
            --f.fieldPos;
            cursorStep(-1);
            fieldDelete(f);
        }
    } else if (key == codeEsc) {
        f.fieldText = f.savedText;  // the cells keep what was typed
    }
}

}  // namespace

void redrawField(const FieldState& f) {
    // A field lies on one row: its cells stop at column 80 even when the
    // field would be wider, so no write runs on into the next row.
    std::uint16_t room = f.fieldStart <= lastColumn ? static_cast<std::uint16_t>(lastColumn - f.fieldStart + 1) : 0;
    std::uint16_t width = f.maxLength < room ? f.maxLength : room;
    if (width == 0) return;
    // Padding is done on a copy, so the blanks that wipe leftovers of a longer text never become
    // part of fieldText.
    viewer::ShortString<lastColumn> cells = f.fieldText;
    cells.truncate(width);
    while (cells.length() < width) cells.append(' ');
    screen::writeAt(static_cast<std::uint8_t>(f.fieldStart), screen::cursorRow(), viewer::drawAttr, cells);
}

void fieldInsert(FieldState& f, std::uint8_t c) {
    if (field.insertMode) {
        if (f.fieldText.length() >= f.maxLength) return;
        f.fieldText.insert(f.fieldPos, c);
    } else {
        // One past the end there is nothing to overwrite, so the text grows first: "ab" at
        // position 3 becomes three long, and setAt(3) is then in range.
        if (f.fieldText.length() < f.fieldPos) f.fieldText.append(c);
        f.fieldText.setAt(f.fieldPos, c);
    }
    // On the last cell the cursor stays put, so further overwriting replaces that same character.
    if (f.fieldPos < f.maxLength) {
        ++f.fieldPos;
        cursorStep(1);
    }
    redrawField(f);
}

void fieldDelete(FieldState& f) {
    f.fieldText.erase(f.fieldPos);
    redrawField(f);
}

viewer::String editField(std::uint8_t column, std::uint8_t row, const viewer::String& initialText,
                         std::uint8_t maxLength, std::uint16_t& accepted) {
    FieldState f;
    // A width of 0 becomes 1, so that fieldPos always has a valid cell.
    f.maxLength = maxLength < 1 ? 1 : maxLength;
    f.savedText = initialText;
    viewer::drawAttr = fieldAttr();
    screen::cursorOn();
    f.firstKey = true;
    f.fieldText = f.savedText;
    screen::cursorGoto(column, row);
    // Taken from the cursor after the move, so later column sums start where it really stands.
    f.fieldStart = screen::cursorColumn();
    redrawField(f);
    std::uint16_t length = f.fieldText.length();
    // Editing starts after the text, or on the last cell when it is full: 5 characters in 8 cells
    // give position 6, 8 give 8.
    f.fieldPos = length < f.maxLength ? static_cast<std::uint16_t>(length + 1) : f.maxLength;
    cursorToFieldPos(f);

    std::uint8_t key = 0;
    do {
        key = viewer::readKeyCode();
        bool extended = viewer::extendedKey;
        // Only the old text goes here; the key itself is inserted below by handlePlainKey.
        if (f.firstKey && !extended && isTypeable(key)) {
            f.fieldText.clear();
            screen::cursorGoto(static_cast<std::uint8_t>(f.fieldStart), screen::cursorRow());
            f.fieldPos = 1;
            redrawField(f);
        }
        // Cleared by any key, so Left followed by a letter edits the offered text instead of
        // replacing it.
        f.firstKey = false;
        if (extended) handleExtendedKey(f, key);
        else handlePlainKey(f, key);
    } while (key != codeEnter && key != codeEsc);

    // Only the code counts: an extended key with code 13 accepts too.
    accepted = key == codeEnter ? 1 : 0;
    screen::cursorOff();
    viewer::drawAttr = screen::display.normalAttr;
    return f.fieldText;
}

}  // namespace navigate
