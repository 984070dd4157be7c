// The one-line input field on the bottom row, for the search text, the page
// length and the output file name.
//
// The caller writes its prompt first and calls editField with the column
// just right of it. The field is drawn bright white on blue, the cursor is
// shown only while the edit runs, and the first typeable key replaces the
// offered text. Ins switches between inserting and overwriting; the choice
// holds for every later field of the run.
#pragma once

#include <cstdint>

#include "viewer/shortstring.hpp"

namespace navigate {

// The field's settings; `= {}` puts them back to these start values.
struct FieldSettings {
    bool insertMode = true;           // true: typed characters are inserted
    std::uint16_t fieldAccepted = 0;  // 1 when the latest field ended with Enter
};
extern FieldSettings field;

// Blank through "}": what a field takes as typed text. "~", DEL and the
// bytes from 128 up are not typeable.
inline bool isTypeable(std::uint8_t c) { return c >= 32 && c <= 125; }

// The state of one edit; alive for one editField call.
struct FieldState {
    viewer::String fieldText;       // the text being edited
    viewer::String savedText;       // the offered text, put back by Esc
    std::uint16_t fieldPos = 1;     // 1-based index of the character under the cursor
    std::uint16_t fieldStart = 1;   // screen column of the field's first cell
    std::uint8_t maxLength = 1;     // width in cells and the longest text typing may give
    bool firstKey = true;           // no key of this edit handled yet
};

// Edits initialText in a field of maxLength cells (1..80) at (column, row);
// returns the edited text, or initialText after Esc. accepted := 1 when the
// edit ended with code 13, else 0. Leaves drawAttr at normalAttr and the
// cursor hidden.
viewer::String editField(std::uint8_t column, std::uint8_t row, const viewer::String& initialText,
                         std::uint8_t maxLength, std::uint16_t& accepted);

// Draws the field's maxLength cells on the cursor's row from fieldStart in
// drawAttr: the text, then blanks. Nothing past column 80 is written. The
// cursor does not move.
void redrawField(const FieldState& f);
// Inserts or overwrites c at fieldPos, moves the cursor on unless it stands
// on the last cell, and redraws; a full field in insert mode takes nothing.
void fieldInsert(FieldState& f, std::uint8_t c);
// Removes the character at fieldPos (nothing past the end), then redraws.
void fieldDelete(FieldState& f);

}  // namespace navigate
