/*
 * Starts the reader, runs its key loop and moves the view through the text. programEntry resets
 * settings and state, then runViewer indexes the manuscript, draws the first page and passes each
 * key to navigation or commands. The moves share one ViewerState: a page move sets drawPos to the
 * first byte to draw and lineNo to the line before it, and drawing counts lineNo up to the bottom
 * row.
 */
#include "viewer/viewer.hpp"

#include <memory>

#include "navigate/field.hpp"
#include "navigate/find.hpp"
#include "navigate/jump.hpp"
#include "present/help.hpp"
#include "present/render.hpp"
#include "present/status.hpp"
#include "print/print.hpp"
#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace viewer {

using screen::viewRows;

ViewerState viewerState;
bool extendedKey = false;

namespace {

// Scan codes of the navigation table, after upper-casing.
constexpr std::uint8_t codeSpace = 32;
constexpr std::uint8_t scanDown = 80;
constexpr std::uint8_t scanUp = 72;
constexpr std::uint8_t scanPageDown = 81;
constexpr std::uint8_t scanPageUp = 73;
constexpr std::uint8_t scanHome = 71;
constexpr std::uint8_t scanCtrlPageUp = 132;
constexpr std::uint8_t scanEnd = 79;
constexpr std::uint8_t scanCtrlPageDown = 86;  // read as 118, upper-cased
constexpr std::uint8_t scanF1 = 59;
constexpr std::uint8_t scanAlt0 = 129;
constexpr std::uint8_t scanAlt1 = 88;          // Alt+1..3 read as 120..122, upper-cased
constexpr std::uint8_t scanAlt3 = 90;
constexpr std::uint8_t scanAlt4 = 123;
constexpr std::uint8_t scanAlt9 = 128;

constexpr std::uint8_t codeEsc = 27;

// buildIndex only adds to pickCount and sets the two flags only for a header line, so without this
// a second run would keep the first one's values.
void resetProgramSettings() {
    printAllowed = false;
    fileAllowed = false;
    pickCount = 0;
    extendedKey = false;
    outOfRangeReads = 0;
    screen::resetDisplaySettings();
    present::resetRenderSettings();
    navigate::resetFieldSettings();
    navigate::resetFindSettings();
    print::resetPrintSettings();
}

// upCase turns 120..122 into 88..90 but leaves 123 alone, so Alt+1 to Alt+9 need two ranges: 89
// gives pick 89 - 88 + 1 = 2, and 125 gives 125 - 123 + 4 = 6.
void dispatchNavigation(ViewerState& s) {
    std::uint8_t c = s.ch;
    if (c == codeSpace || c == scanDown) lineDown(s);
    else if (c == scanUp) lineUp(s);
    else if (c == scanPageDown) pageDown(s);
    else if (c == scanPageUp) pageUp(s);
    else if (c == scanHome || c == scanCtrlPageUp) goHome(s);
    else if (c == scanEnd || c == scanCtrlPageDown) goEnd(s);
    else if (c == scanF1) present::showHelp(s);
    else if (c == scanAlt0) navigate::jumpToPick(s, 0);
    else if (c >= scanAlt1 && c <= scanAlt3) navigate::jumpToPick(s, static_cast<std::uint8_t>(c - scanAlt1 + 1));
    else if (c >= scanAlt4 && c <= scanAlt9) navigate::jumpToPick(s, static_cast<std::uint8_t>(c - scanAlt4 + 4));
}

void dispatchCommand(ViewerState& s) {
    std::uint8_t c = s.ch;
    if (c == codeEsc) screen::shutdownDisplay(s);
    else if (c >= '1' && c <= '9') navigate::jumpFromPage(s);
    else if (c == 'F' || c == 'R') navigate::findCommand(s, c);
    else if (c == 'P' && (printAllowed || fileAllowed)) {
        print::printJob(s);
        present::drawKeyBar();
    }
}

}  // namespace

void programEntry() {
    initRunTime();
    resetProgramSettings();
    screen::initDirectVideo();
    screen::initCursor();
    // Made again in place: a temporary of this size would take stack pages.
    std::destroy_at(&viewerState);
    std::construct_at(&viewerState);
    runViewer(viewerState);
}

void runViewer(ViewerState& s) {
    s.text = manuscript.manuscriptText;
    navigate::findText.clear();
    screen::setupDisplay(s);
    s.pageLength = 66;
    navigate::insertMode = true;
    buildIndex(s);
    if (s.bodyStart > 1) present::drawTitle(s);
    present::drawKeyBar();
    s.lineNo = 0;
    present::drawPage(s);
    for (;;) {
        present::showPosition(s);
        s.ch = upCase(readKeyCode());
        dispatchKey(s);
    }
}

std::uint8_t readKeyCode() {
    while (!keyAvailable()) dosIdle();
    std::uint8_t code = readKey();
    // A 0 announces an extended key; its scan code must be read now, or the next call would take
    // it for a plain key.
    extendedKey = code == 0;
    if (extendedKey) code = readKey();
    return code;
}

// P and the down arrow are both 80, so only extendedKey tells them apart.
void dispatchKey(ViewerState& s) {
    if (extendedKey || s.ch == codeSpace) dispatchNavigation(s);
    else dispatchCommand(s);
}

void lineDown(ViewerState& s) {
    if (s.lineNo >= s.lastLine) return;
    present::scrollView(false);
    s.drawPos = s.lineStart[s.lineNo + 1];
    present::drawLine(s, static_cast<std::uint8_t>(screen::screenRows - 1));
}

void lineUp(ViewerState& s) {
    if (s.lineNo <= viewRows()) return;
    present::scrollView(true);
    s.drawPos = s.lineStart[s.lineNo - viewRows()];
    s.lineNo = static_cast<std::uint16_t>(s.lineNo - 2);
    present::drawLine(s, 2);
}

void pageDown(ViewerState& s) {
    if (s.lineNo >= s.lastLine) return;
    if (s.lineNo + viewRows() - 1 > s.lastLine) {
        s.lineNo = static_cast<std::uint16_t>(s.lastLine - viewRows());
        s.drawPos = s.lineStart[s.lineNo + 1];
    } else {
        s.drawPos = s.lineStart[s.lineNo];
        --s.lineNo;
    }
    present::drawPage(s);
}

void pageUp(ViewerState& s) {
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
    // For a text shorter than the view, the subtraction below would wrap round in 16 bits.
    if (s.lastLine <= viewRows()) return;
    s.lineNo = static_cast<std::uint16_t>(s.lastLine - viewRows());
    s.drawPos = s.lineStart[s.lineNo + 1];
    present::drawPage(s);
}

}  // namespace viewer
