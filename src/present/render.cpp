#include "present/render.hpp"

#include "pc/keyboard.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace present {

RenderSettings render;

namespace {

using screen::lastColumn;

using viewer::byteAt;
using viewer::ShortString;
using viewer::tabWidth;

// A run of cells in one attribute, written with a single writeAt.
struct Run {
    ShortString<lastColumn> cells;
    std::uint8_t column = 1;
    std::uint8_t attr = 0;
};

void flush(Run& run, std::uint8_t row) {
    if (!run.cells.empty()) screen::writeAt(run.column, row, run.attr, run.cells.data(), run.cells.length());
    run.cells.clear();
}

void putCell(Run& run, std::uint8_t row, std::uint16_t column, std::uint8_t c) {
    if (!run.cells.empty() && run.attr != viewer::drawAttr) flush(run, row);
    if (run.cells.empty()) {
        run.column = static_cast<std::uint8_t>(column);
        run.attr = viewer::drawAttr;
    }
    run.cells.append(c);
}

// Blanks from column through min(column + n - 1, 80), in drawAttr.
void blanks(std::uint8_t row, std::uint16_t column, std::uint16_t n) {
    if (column > lastColumn || n == 0) return;
    std::uint16_t room = static_cast<std::uint16_t>(lastColumn - column + 1);
    std::uint8_t count = static_cast<std::uint8_t>(n < room ? n : room);
    screen::fillAt(static_cast<std::uint8_t>(column), row, viewer::drawAttr, ' ', count);
}

void applyStyle(std::uint8_t b) {
    viewer::drawAttr = viewer::isStyleOn(b) ? screen::display.highlightAttr : screen::display.normalAttr;
}

// The part of a line past column 80 is not shown; its style codes still
// take effect, so the rows below show the emphasis the text has there.
void skipRestOfLine(viewer::ViewerState& s) {
    while (s.drawPos <= s.textEnd && byteAt(s, s.drawPos) != viewer::lineEnd) {
        std::uint8_t b = byteAt(s, s.drawPos);
        if (viewer::isStyleCode(b)) applyStyle(b);
        ++s.drawPos;
    }
}

// The ordinary characters that follow at drawPos, up to column 80, go
// straight into the run: no byte above 17 has a meaning of its own, and
// the attribute stays what it is.
void takeOrdinary(viewer::ViewerState& s, Run& run) {
    unsigned pos = s.drawPos, column = s.column, last = s.ch;
    unsigned end = s.textEnd < viewer::manuscriptCapacity ? s.textEnd : viewer::manuscriptCapacity;
    for (; pos <= end && column <= lastColumn; ++pos, ++column) {
        std::uint8_t b = s.text[pos - 1];
        if (b <= viewer::italicOff) break;
        run.cells.append(b);
        last = b;
    }
    s.drawPos = static_cast<std::uint16_t>(pos);
    s.column = static_cast<std::uint16_t>(column);
    s.ch = static_cast<std::uint8_t>(last);
}

// Draws the bytes of one line from drawPos until its line end, the end of
// the text or column 80. The byte at textEnd is drawn too: in a text that
// does not end with a line end it is the last character of the last line.
void drawText(viewer::ViewerState& s, std::uint8_t row) {
    Run run;
    while (s.drawPos <= s.textEnd && byteAt(s, s.drawPos) != viewer::lineEnd && s.column <= lastColumn) {
        s.ch = byteAt(s, s.drawPos);
        if (s.ch == viewer::tabByte) {
            flush(run, row);
            blanks(row, s.column, tabWidth);
            s.column = static_cast<std::uint16_t>(s.column + tabWidth);
            ++s.drawPos;
        } else if (s.ch == viewer::pickMarker) {
            ++s.drawPos;
            while (viewer::isDigitByte(byteAt(s, s.drawPos))) ++s.drawPos;
        } else if (viewer::isStyleCode(s.ch)) {
            applyStyle(s.ch);
            ++s.drawPos;
        } else {
            putCell(run, row, s.column, s.ch);
            ++s.column;
            ++s.drawPos;
            takeOrdinary(s, run);
        }
    }
    flush(run, row);
    if (s.column > lastColumn) skipRestOfLine(s);
}

}  // namespace

void drawLine(viewer::ViewerState& s, std::uint8_t row) {
    s.column = 1;
    if (row == 2) viewer::drawAttr = screen::display.normalAttr;
    if (s.lineNo + 1 > s.lastLine && s.ch != pc::scanUp) {
        blanks(row, 1, lastColumn);
    } else {
        blanks(row, s.column, render.leftIndent);
        s.column = static_cast<std::uint16_t>(s.column + render.leftIndent);
        drawText(s, row);
        if (s.column <= lastColumn) blanks(row, s.column, static_cast<std::uint16_t>(lastColumn + 1 - s.column));
        ++s.drawPos;
    }
    ++s.lineNo;
}

void drawPage(viewer::ViewerState& s) {
    for (unsigned row = 2; row + 1 <= screen::display.screenRows; ++row) drawLine(s, static_cast<std::uint8_t>(row));
}

void scrollView(bool insertTop) {
    std::uint8_t rows = screen::display.screenRows;
    viewer::setWindow(1, 2, lastColumn, static_cast<std::uint8_t>(rows - 1));
    screen::cursorGoto(1, 1);
    if (insertTop) viewer::insertLine();
    else viewer::deleteLine();
    viewer::setWindow(1, 1, lastColumn, rows);
}

void drawTitle(viewer::ViewerState& s) {
    constexpr std::uint8_t row = 1;
    std::uint8_t attr = screen::display.barAttr;
    ShortString<lastColumn> cells;
    s.column = 1;
    for (std::uint32_t p = 2; p + 2 <= s.bodyStart && s.column <= lastColumn; ++p) {
        std::uint8_t b = byteAt(s, p);
        unsigned width = b == viewer::tabByte ? tabWidth : 1;
        for (unsigned k = 0; k < width && s.column + k <= lastColumn; ++k) cells.append(b == viewer::tabByte ? ' ' : b);
        s.column = static_cast<std::uint16_t>(s.column + width);
    }
    while (cells.length() < lastColumn) cells.append(' ');
    screen::writeAt(1, row, attr, cells);
    screen::writeAt(lastColumn, row, attr, " ");
}

}  // namespace present
