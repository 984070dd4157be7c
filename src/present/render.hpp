// Line and page rendering: the title row (row 1) and the view (rows 2 to
// screenRows - 1), drawn cell by cell into video memory.
//
// To show line T at the top of the view, set lineNo := T - 1 and
// drawPos := lineStart[T] and call drawPage; afterwards lineNo is the line
// on the bottom row. lineNo counts rows, so it passes lastLine when the view
// reaches past the end of the text.
#pragma once

#include <cstdint>

#include "viewer/state.hpp"

namespace present {

// The renderer's settings; `= {}` puts them back to these start values.
struct RenderSettings {
    std::uint8_t leftIndent = 0;  // blanks drawn at the left of every manuscript row before its text
};
extern RenderSettings render;

// Draws the line at drawPos (or a blank row past the last line, except while
// ch is 72, the Up arrow's scan code) on the row; leaves drawPos at the next line's
// start and adds 1 to lineNo.
void drawLine(viewer::ViewerState& s, std::uint8_t row);
// drawLine for rows 2 to screenRows - 1.
void drawPage(viewer::ViewerState& s);
// Moves the view's rows by one through the console: true opens a blank row
// 2, false a blank bottom row. Rows 1 and screenRows never move.
void scrollView(bool insertTop);
// Draws row 1 from the header line; nothing without one.
void drawTitle(viewer::ViewerState& s);

}  // namespace present
