// The moves through the manuscript: a line, a page, the first and the last
// page. lineNo is the line on the bottom row of the view.
#include "present/render.hpp"
#include "reader/reader.hpp"
#include "screen/display.hpp"

namespace reader {

using screen::viewRows;
using viewer::ViewerState;

void lineDown(ViewerState& s) {
    if (s.lineNo >= s.lastLine) return;
    present::scrollView(false);
    // The line after the bottom one. lineNo is not advanced here, because drawLine counts it.
    s.drawPos = s.lineStart[s.lineNo + 1];
    present::drawLine(s, static_cast<std::uint8_t>(screen::display.screenRows - 1));
}

void lineUp(ViewerState& s) {
    if (s.lineNo <= viewRows()) return;
    present::scrollView(true);
    s.drawPos = s.lineStart[s.lineNo - viewRows()];
    // The bottom line moves up by one, but drawLine counts one on: from 50, 48 becomes 49.
    s.lineNo = static_cast<std::uint16_t>(s.lineNo - 2);
    present::drawLine(s, 2);
}

void pageDown(ViewerState& s) {
    if (s.lineNo >= s.lastLine) return;
    if (s.lineNo + viewRows() - 1 > s.lastLine) {
        s.lineNo = static_cast<std::uint16_t>(s.lastLine - viewRows());
        s.drawPos = s.lineStart[s.lineNo + 1];
    } else {
        // The old bottom line becomes the new top, so one line carries over.
        s.drawPos = s.lineStart[s.lineNo];
        --s.lineNo;
    }
    present::drawPage(s);
}

void pageUp(ViewerState& s) {
    // The old top becomes the new bottom: with 23 rows back is 45, so from 100 the page shows 56
    // to 78.
    std::uint16_t back = static_cast<std::uint16_t>(2 * viewRows() - 1);
    if (s.lineNo > back) {
        s.lineNo = static_cast<std::uint16_t>(s.lineNo - back);
        s.drawPos = s.lineStart[s.lineNo + 1];
    } else {
        s.lineNo = 0;
        s.drawPos = s.lineStart[1];
    }
    present::drawPage(s);
}

void goHome(ViewerState& s) {
    s.drawPos = s.lineStart[1];
    s.lineNo = 0;
    present::drawPage(s);
}

void goEnd(ViewerState& s) {
    // The whole text fits in one view; the subtraction below needs more lines than rows.
    if (s.lastLine <= viewRows()) return;
    s.lineNo = static_cast<std::uint16_t>(s.lastLine - viewRows());
    s.drawPos = s.lineStart[s.lineNo + 1];
    present::drawPage(s);
}

}  // namespace reader
