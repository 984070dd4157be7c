/*
 * Checks manuscript bytes against the format's limits and records where they break them.
 * ruleBreaks finds the body's start, scans the header line and then the body, and sorts what was
 * found by source place; a header line without an end keeps the body from being scanned. The scan
 * works with byte indexes and looks the source place up in `where`, which therefore needs an entry
 * for each byte of the text.
 */
#include "tools/compiler/format.hpp"

#include <algorithm>

namespace tools::format {
namespace {

constexpr const char* msgEmpty = "the manuscript is empty";
constexpr const char* msgTooLong = " bytes, more than the 19999 the reader holds";
constexpr const char* msgComesTo = "the manuscript comes to ";
constexpr const char* msgHeaderNoEnd = "the header line has no line end";
constexpr const char* msgTitleWide = "the title is wider than 79 columns";
constexpr const char* msgBodyWide = "this line is wider than 80 columns";
constexpr const char* msgTooManyLines = " line ends, more than the 6998 the reader holds";
constexpr const char* msgBodyHas = "the body has ";
constexpr const char* msgMarkerNoDigits = "a marker (byte 15) without a line number";
constexpr const char* msgMarkerLongNumber =
    "a marker followed by more than five digits: the reader hides them all but reads only five";
constexpr const char* msgNoLine = "the marker names line ";
constexpr const char* msgNoLineBodyHas = ", but the body has ";

std::string lines(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

bool before(const RuleBreak& a, const RuleBreak& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
}

// The scan of one manuscript, collecting its breaks.
struct Scan {
    std::string_view text;
    const std::vector<SourcePos>& where;
    std::vector<RuleBreak> breaks;

    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(text[i]); }
    void add(std::size_t i, const std::string& what) { breaks.push_back(RuleBreak{where[i], what}); }

    // The title, if there is a header line; false when the line has no end.
    bool header(std::size_t bodyStart) {
        if (bodyStart == 0) return true;
        int column = 0;
        std::size_t i = 1;
        for (; i < text.size() && byte(i) != lineEnd; ++i) {
            // Only the byte that crosses the limit is told: after 79 plain characters the 80th
            // finds `fitted` true and the 81st finds it false. Bytes other than a tab take one
            // column each here, style codes and markers too.
            bool fitted = column <= maxTitleColumns;
            column += byte(i) == tabByte ? tabWidth : 1;
            if (fitted && column > maxTitleColumns) add(i, msgTitleWide);
        }
        if (i < text.size()) return true;
        add(text.size() - 1, msgHeaderNoEnd);
        return false;
    }

    // The marker at i; returns the number of its digits.
    std::size_t marker(std::size_t i, std::uint32_t lastLine) {
        MarkerDigits digits = markerDigits(text, i);
        if (digits.count == 0) add(i, msgMarkerNoDigits);
        else if (digits.count > countedMarkerDigits) add(i, msgMarkerLongNumber);
        else if (digits.number < 1 || digits.number > lastLine)
            add(i, msgNoLine + std::to_string(digits.number) + msgNoLineBodyHas + lines(lastLine));
        return digits.count;
    }

    void body(std::size_t bodyStart) {
        std::uint32_t lastLine = bodyLineCount(text, bodyStart);

        std::uint32_t lineEnds = 0;
        int column = 0;
        constexpr std::size_t none = std::string_view::npos;
        std::size_t tooMany = none;  // the first line end past the limit
        std::size_t overflow = none;  // first byte of this line past column 80
        for (std::size_t i = bodyStart; i < text.size(); ++i) {
            std::uint8_t b = byte(i);
            if (b == lineEnd) {
                if (overflow != none) add(overflow, msgBodyWide);
                // Equality catches the 6999th line end once, while the count runs on so that the
                // message gives the total.
                if (++lineEnds == maxBodyLineEnds + 1) tooMany = i;
                column = 0;
                overflow = none;
            } else if (b == pickMarker) {
                // Steps over the hidden digits, which take no column; the loop's own ++i then
                // steps over the marker: with two digits and the marker at 10, i becomes 12 and
                // then 13.
                i += marker(i, lastLine);
            } else if (!isStyleCode(b)) {
                column += b == tabByte ? tabWidth : 1;
                // Only the first byte past the limit is kept, so a line is told once, at its end.
                // A tab after 76 columns brings the count to 84 and is itself the place.
                if (column > maxLineColumns && overflow == none) overflow = i;
            }
        }
        if (overflow != none) add(overflow, msgBodyWide);
        if (tooMany != none) add(tooMany, msgBodyHas + std::to_string(lineEnds) + msgTooManyLines);
    }
};

}  // namespace

std::size_t bodyStartOf(std::string_view text) {
    if (text.empty() || !isHeaderKind(static_cast<std::uint8_t>(text[0]))) return 0;
    std::size_t end = text.find(static_cast<char>(lineEnd));
    return end == std::string_view::npos ? text.size() : end + 1;
}

std::uint32_t bodyLineCount(std::string_view text, std::size_t bodyStart) {
    auto lineEnds = std::count(text.begin() + static_cast<std::ptrdiff_t>(bodyStart), text.end(), static_cast<char>(lineEnd));
    // Keeps an empty body at no lines and a closed last line from counting twice: "a\nb" has one
    // line end and two lines, "a\n" one of each.
    bool openLast = bodyStart < text.size() && static_cast<std::uint8_t>(text.back()) != lineEnd;
    return static_cast<std::uint32_t>(lineEnds) + (openLast ? 1 : 0);
}

MarkerDigits markerDigits(std::string_view text, std::size_t marker) {
    MarkerDigits d;
    for (std::size_t i = marker + 1; i < text.size() && isDigit(static_cast<std::uint8_t>(text[i])); ++i) {
        // Digits past the fifth are counted but not read, so the number stays at most 99999 and
        // cannot overflow however long the run.
        if (d.count < countedMarkerDigits) d.number = d.number * 10 + static_cast<std::uint32_t>(text[i] - '0');
        ++d.count;
    }
    return d;
}

std::vector<RuleBreak> ruleBreaks(std::string_view text, const std::vector<SourcePos>& where) {
    if (text.empty()) return {RuleBreak{SourcePos{}, msgEmpty}};
    Scan scan{text, where, {}};
    // Past the length the reader reads nothing, but every other rule is
    // still told: an author cuts a text and mends its lines in one pass.
    if (text.size() > maxTextLength) scan.add(maxTextLength, msgComesTo + std::to_string(text.size()) + msgTooLong);
    std::size_t bodyStart = bodyStartOf(text);
    if (scan.header(bodyStart)) scan.body(bodyStart);
    // A line too wide is found at its end, after the places within it.
    std::stable_sort(scan.breaks.begin(), scan.breaks.end(), before);
    // A plain return does not move a member: without std::move the vector would be copied.
    return std::move(scan.breaks);
}

}  // namespace tools::format
