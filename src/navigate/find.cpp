#include "navigate/find.hpp"

#include "navigate/field.hpp"
#include "present/render.hpp"
#include "present/status.hpp"
#include "screen/display.hpp"
#include "screen/video.hpp"
#include "viewer/console.hpp"

namespace navigate {

FindSettings find;

namespace {

using viewer::byteAt;
using viewer::isDigitByte;
using viewer::isStyleCode;
using viewer::tabWidth;

constexpr const char* findPrompt = "Find: ";
constexpr const char* searchingText = "Searching . . . ";
constexpr const char* notFoundText = "    NOT FOUND  ";
constexpr std::uint8_t findColumn = 7;
using screen::lastColumn;
constexpr std::uint16_t nearTopLines = 10;  // hits on lines 1..10 keep the first page
constexpr std::uint8_t hitRow = 12;         // the row of a hit further down

// The search text as compared: a..z upper-cased, rebuilt for every search.
viewer::ShortString<findTextLimit> findUpper;

// The largest n in 1..lastLine with lineStart[n] <= pos: the line holding pos.
std::uint16_t lineHolding(const viewer::ViewerState& s, std::uint16_t pos) {
    std::uint16_t lo = 1, hi = s.lastLine;
    if (hi < 1) return 1;
    while (lo < hi) {
        std::uint16_t mid = static_cast<std::uint16_t>(lo + (hi - lo + 1) / 2);
        if (s.lineStart[mid] <= pos) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

std::uint8_t rowOfLine(std::uint16_t line) {
    return line <= nearTopLines ? static_cast<std::uint8_t>(line + 1) : hitRow;
}

}  // namespace

std::uint8_t foundAttr() {
    return screen::isColourAdapter() ? screen::attrOf(10, 1) : screen::attrOf(0, 7);
}

bool scanForMatch(viewer::ViewerState& s, std::uint16_t from) {
    s.findLength = find.findText.length();
    findUpper = screen::upperCaseCopy(find.findText);
    s.matchIndex = 1;
    s.searching = true;
    s.scanPos = from;
    // The blank after the text, at textEnd + 1, is the last byte looked at;
    // the skips over a marker's codes and digits stop there too.
    while (s.searching && s.scanPos <= s.textEnd) {
        ++s.scanPos;
        if (byteAt(s, s.scanPos) == viewer::pickMarker) {
            ++s.scanPos;
            while (s.scanPos <= s.textEnd && isStyleCode(byteAt(s, s.scanPos))) ++s.scanPos;
            while (s.scanPos <= s.textEnd && isDigitByte(byteAt(s, s.scanPos))) ++s.scanPos;
        }
        std::uint8_t b = byteAt(s, s.scanPos);
        if (viewer::upCase(b) == findUpper.at(s.matchIndex)) {
            ++s.matchIndex;
            s.searching = s.matchIndex <= s.findLength;
        } else if (!isStyleCode(b)) {
            // The byte that broke a partial match is not tried again as the
            // start of a new one.
            s.matchIndex = 1;
        }
    }
    return !s.searching;
}

void highlightMatch(viewer::ViewerState& s, std::uint8_t attr) {
    // One pass over the match's line up to its last byte, following two
    // rules at once: the page's, for the column of each byte (a marker hides
    // only the digits right behind it), and the scan's, for which bytes were
    // compared (it steps over a marker, then style codes, then digits). The
    // last findLength compared bytes that are not style codes are the
    // matched characters; a match never spans a line end or a tab, so they
    // all lie on this line.
    struct Hit {
        std::uint16_t pos;
        std::uint16_t column;  // 0: the page does not show the byte
    };
    Hit hits[findTextLimit] = {};
    std::uint8_t count = s.findLength <= findTextLimit ? s.findLength : findTextLimit;
    if (count == 0) return;
    unsigned seen = 0;

    std::uint16_t column = static_cast<std::uint16_t>(present::render.leftIndent + 1);
    bool pageHidesDigits = false;   // the page is inside a marker's digits
    enum class Skip : std::uint8_t { none, styles, digits } skip = Skip::none;
    std::uint16_t line = s.auxLine >= 1 && s.auxLine <= s.lastLine ? s.auxLine : 1;

    for (std::uint32_t p = s.lineStart[line]; p <= s.lastFindPos && p <= s.textEnd + 1u; ++p) {
        std::uint8_t b = byteAt(s, p);

        std::uint16_t shownAt = 0;
        if (b == viewer::pickMarker) {
            pageHidesDigits = true;
        } else if (pageHidesDigits && isDigitByte(b)) {
            // hidden with its marker
        } else {
            pageHidesDigits = false;
            if (b == viewer::tabByte) column = static_cast<std::uint16_t>(column + tabWidth);
            else if (!isStyleCode(b)) shownAt = column++;
        }

        bool compared = true;
        if (skip == Skip::styles && isStyleCode(b)) compared = false;
        else if ((skip == Skip::styles || skip == Skip::digits) && isDigitByte(b)) {
            compared = false;
            skip = Skip::digits;
        } else if (skip == Skip::none && b == viewer::pickMarker) {
            compared = false;
            skip = Skip::styles;
        } else {
            skip = Skip::none;
        }

        if (compared && !isStyleCode(b)) hits[seen++ % count] = {static_cast<std::uint16_t>(p), shownAt};
    }

    std::uint8_t row = rowOfLine(line);
    for (unsigned k = 0; k < count && k < seen; ++k) {
        const Hit& h = hits[k];
        if (h.column < 1 || h.column > lastColumn) continue;
        viewer::String one;
        one.append(byteAt(s, h.pos));
        screen::writeAt(static_cast<std::uint8_t>(h.column), row, attr, one);
    }
}

void findCommand(viewer::ViewerState& s, std::uint8_t key) {
    std::uint8_t bottom = screen::display.screenRows;
    if (key == 'F') {
        present::showPrompt(findPrompt);
        find.findText = editField(findColumn, bottom, find.findText, findTextLimit, field.fieldAccepted);
        present::drawKeyBar();
    }
    if (find.findText.empty() || field.fieldAccepted == 0) return;

    // Until a search has succeeded there is no match to continue after, so
    // R then starts where F starts.
    std::uint16_t from = static_cast<std::uint16_t>(s.bodyStart - 1);
    if (key == 'R' && s.lastFindPos != 0) from = s.lastFindPos;

    screen::writeAt(1, bottom, screen::attrOf(15, 1), searchingText);
    bool found = scanForMatch(s, from);
    present::drawKeyBar();
    present::showPosition(s);
    if (!found) {
        present::showError(notFoundText);
        return;
    }

    s.lastFindPos = s.scanPos;
    s.auxLine = lineHolding(s, s.lastFindPos);
    std::uint16_t top = s.auxLine <= nearTopLines ? 1 : static_cast<std::uint16_t>(s.auxLine - nearTopLines);
    s.lineNo = static_cast<std::uint16_t>(top - 1);
    s.drawPos = s.lineStart[top];
    present::drawPage(s);
    present::showPosition(s);
    highlightMatch(s, foundAttr());
}

}  // namespace navigate
