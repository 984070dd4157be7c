/*
 * Draws the bottom row of the screen, where the key bar, the reading position and the messages
 * share the same cells. Messages and questions overwrite the bar from column 1; the error and the
 * question put it back themselves, while a prompt or banner stays until something else is drawn
 * there. Redrawing the bar wipes the position, so showPosition has to follow drawKeyBar.
 */
#include "present/status.hpp"

#include "screen/cursor.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace present {

namespace {

constexpr const char* keyBarRight = "<F>ind, <R>epeat, F1: Help, ";
constexpr const char* keyBarTail = "PgUp/Dn,Hm/End, Esc: quit L:  ";
constexpr const char* printOffer = "<P>rint, ";
constexpr const char* moreText = " More..";
constexpr const char* endText = " End   ";
constexpr const char* yesNoSuffix = " ? (Y/N) ";
constexpr const char* printingBanner = "  PRINTING (press Esc to cancel)  ";
constexpr std::uint8_t upArrow = 24, downArrow = 25;
constexpr std::uint8_t bellChar = 7;
constexpr std::uint16_t messageMs = 2000;
constexpr std::uint8_t keyBarLength = 79;

std::uint8_t bottomRow() { return screen::display.screenRows; }

}  // namespace

void drawKeyBar() {
    // These 17 blanks hold More or End (columns 1..7) and the print offer (9..17). With the 28, 4
    // and 30 characters that follow, the bar is exactly 79 long.
    viewer::String bar = screen::repeatChar(' ', 17);
    bar.append(keyBarRight);
    bar.append(upArrow);
    bar.append('/');
    bar.append(downArrow);
    bar.append(',');
    bar.append(keyBarTail);
    bar.truncate(keyBarLength);
    screen::writeAt(1, bottomRow(), screen::display.barAttr, bar);
    if (viewer::printAllowed || viewer::fileAllowed) screen::writeAt(9, bottomRow(), screen::display.barAttr, printOffer);
}

void showPosition(const viewer::ViewerState& s) {
    std::uint8_t kept = viewer::drawAttr;
    // The number is written without an attribute argument, so its colour goes through the shared
    // drawAttr. Without the restore below, a line drawn next on a row other than 2 would start in
    // the bar's colours.
    viewer::drawAttr = screen::display.barAttr;
    // lineNo can run past lastLine, hence >=. Both texts are 7 characters long, so each fully
    // covers the other.
    screen::writeAt(1, bottomRow(), screen::display.barAttr, s.lineNo >= s.lastLine ? endText : moreText);
    screen::cursorGoto(76, bottomRow());
    viewer::writeNumber(viewer::standardOutput, s.lineNo, 4);
    screen::writeAt(screen::lastColumn, bottomRow(), screen::display.barAttr, " ");
    viewer::drawAttr = kept;
}

void showError(const viewer::String& message) {
    viewer::String text = message;
    text.append(' ');
    screen::writeAt(1, bottomRow(), errorAttr, text);
    viewer::delayMs(messageMs);
    drawKeyBar();
}

bool askYesNo(viewer::ViewerState& s, const viewer::String& question) {
    viewer::String text = question;
    text.append(yesNoSuffix);
    screen::writeAt(1, bottomRow(), promptAttr, text);
    // Any other key, Esc included, just asks for the next one.
    do {
        s.ch = viewer::upCase(viewer::readKey());
    } while (s.ch != 'Y' && s.ch != 'N');
    drawKeyBar();
    return s.ch == 'Y';
}

void showPrompt(const viewer::String& text) { screen::writeAt(1, bottomRow(), promptAttr, text); }

void showPrintingBanner() { showPrompt(printingBanner); }

// Goes through standard output because writeAt would put character 7 on the screen as a cell.
void ringBell() { viewer::writeChar(viewer::standardOutput, bellChar); }

}  // namespace present
