// Word wrapping of manuscript source: a line of source (tags and all) cut
// at its blanks into lines that fit the reader's 80 columns. folio-bind
// --wrap wraps an author's long lines with it, and the importers lay out
// every paragraph they make with it.
//
// Widths are the screen's: a character one column, a tab eight, "{{" and
// {xHH} one, every other tag none. A line that already fits is never
// changed, so that a source compiles to the same bytes with or without
// wrapping when none of its lines is too wide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/diagnostics.hpp"

namespace tools {

// The columns a line of source takes on the screen.
int sourceWidth(std::string_view line);

// The same without the tags that take no column: what the line shows,
// still as source ("{{" and {xHH} kept).
std::string visibleSource(std::string_view line);

// The line without its references ({->name}, {->42}).
std::string withoutReferences(std::string_view line);

// A line of text cut at blanks into lines of at most `width` columns. The
// first starts with `lead` and each further one with `indent` (source text:
// a list's bullet and the blanks of its hanging indent, a quote's bar),
// and the blanks at a cut are dropped. A style opened by {u}, {b} or {i}
// and still open at a cut is closed at the end of the line and opened
// again after the indent, so that every line shows its styles even at the
// top of the screen. A word wider than the room stays whole on a line of
// its own (the compiler then says where), or with `breakWords` is cut
// where the room ends. A no-break space (U+00A0) is no place to cut.
struct WrapLayout {
    std::string_view lead;
    std::string_view indent;
    int width = 80;
    bool breakWords = false;
};
struct WrappedLine {
    std::string text;
    std::uint32_t from = 0;   // the index in characters of `text`'s own part in the line given
    std::uint32_t added = 0;  // the characters put before it: the lead or indent, the styles opened again
};
std::vector<WrappedLine> wrapLine(std::string_view line, const WrapLayout& layout);

// A whole source for folio-bind --wrap: each body line wider than 80
// columns wrapped, its continuation lines indented as the line itself is
// (its leading blanks and tabs). The header line is never wrapped.
struct WrappedSource {
    std::string source;
    std::vector<LineOrigin> origins;  // one per line of `source`
};
WrappedSource wrapSource(std::string_view source);

}  // namespace tools
