#include "navigate/jump.hpp"

#include "present/render.hpp"
#include "present/status.hpp"
#include "screen/display.hpp"
#include "viewer/console.hpp"

namespace navigate {

using screen::viewRows;

namespace {

using viewer::byteAt;

constexpr const char* invalidLineText = "Invalid line number";
constexpr std::uint16_t menuRowOffset = 8;  // the first pick's line stands 8 lines below the top: row 9

void showFromLine(viewer::ViewerState& s, std::uint16_t top) {
    s.lineNo = static_cast<std::uint16_t>(top - 1);
    s.drawPos = s.lineStart[top];
    present::drawPage(s);
}

}  // namespace

void jumpToMarkedLine(viewer::ViewerState& s, std::uint16_t markerPos) {
    std::uint32_t p = markerPos + 1u;
    std::uint8_t digits = 0;
    std::uint32_t n = 0;
    // The digits of a marker stop at the end of the text at the latest.
    while (p <= s.textEnd && viewer::isDigitByte(byteAt(s, p))) {
        if (digits < viewer::countedMarkerDigits) {
            n = n * 10 + (byteAt(s, p) - '0');
            ++digits;
        }
        ++p;
    }
    s.auxLine = digits > 0 && n <= 0xFFFF ? static_cast<std::uint16_t>(n) : 0;
    if (s.auxLine >= 1 && s.auxLine <= s.lastLine) {
        showFromLine(s, s.auxLine);
        return;
    }
    present::ringBell();
    present::showError(invalidLineText);
}

void jumpFromPage(viewer::ViewerState& s) {
    const std::uint8_t digit = s.ch;
    std::uint16_t rows = viewRows();
    if (s.lineNo + 1u <= rows) return;  // no page drawn yet
    std::uint16_t top = static_cast<std::uint16_t>(s.lineNo + 1 - rows);
    if (top > s.lastLine) return;
    // The lines of the view and the one below it: the scan ends at the line
    // end of that last line, or at the end of the text.
    std::uint32_t p = s.lineStart[top] - 1u;
    std::uint16_t lineEnds = 0;
    for (;;) {
        ++p;
        if (p > s.textEnd) return;
        std::uint8_t b = byteAt(s, p);
        if (b == viewer::lineEnd) ++lineEnds;
        if (b == digit) {
            ++p;
            while (p <= s.textEnd && viewer::isStyleCode(byteAt(s, p))) ++p;
            if (p <= s.textEnd && byteAt(s, p) == viewer::pickMarker) {
                jumpToMarkedLine(s, static_cast<std::uint16_t>(p));
                return;
            }
            // The byte behind the digit and its style codes is stepped
            // over: it is neither compared nor counted as a line end.
        } else if (lineEnds > rows) {
            return;
        }
    }
}

void jumpToPick(viewer::ViewerState& s, std::uint8_t n) {
    if (!viewer::hasPicks()) return;
    if (n >= 1) {
        if (n <= viewer::pickCount) jumpToMarkedLine(s, s.picks[n]);
        return;
    }
    // The main menu: the first line that starts at or after the first pick.
    std::uint16_t first = s.picks[1];
    std::uint16_t i = 1;
    while (i <= s.lastLine && s.lineStart[i] < first) ++i;
    if (i >= s.lastLine) return;
    if (i <= menuRowOffset) showFromLine(s, 1);
    else showFromLine(s, static_cast<std::uint16_t>(i - menuRowOffset));
}

}  // namespace navigate
