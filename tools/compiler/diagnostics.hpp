// What the compiler and the importers have to say about a source: every
// error and warning with its place, kept in the order of their places so
// that an author can fix a source in one pass, and capped so that a file
// that is not a source at all does not bury the terminal.
//
// A message is one line "FILE:LINE:COLUMN: what" (a warning says
// "FILE:LINE:COLUMN: warning: what"); past the cap one line "and N more"
// says how many were left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler/format.hpp"

namespace tools {

using format::SourcePos;

// The most messages of one kind that are listed.
inline constexpr std::size_t maxListed = 50;

inline bool operator<(SourcePos a, SourcePos b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

struct Diagnostic {
    SourcePos at;
    std::string what;  // without the place
};

// The first maxListed diagnostics by place (those at one place in the order
// they came) and the count of all. Most come in the order of their places,
// and those past the cap then cost one comparison.
struct Diagnostics {
    std::vector<Diagnostic> kept;
    std::size_t total = 0;

    void add(SourcePos at, std::string what);
    void addAll(const Diagnostics& other);
    bool empty() const { return total == 0; }
};

// The lines of a list: each "FILE:LINE:COLUMN: " + `kind` + what, then
// "and N more" when some were left out.
std::vector<std::string> listedLines(const Diagnostics& d, std::string_view fileName, std::string_view kind = "");

// Where a line of a source made by a tool came from in the author's file:
// the place of its first character and how many characters at its start
// the tool added (an indentation, tags opened again). With `columns`, the
// characters after those are the file's own, one for one; without, every
// column of the line is given as `at`.
struct LineOrigin {
    SourcePos at;
    std::uint32_t added = 0;
    bool columns = true;
};

// The place in the author's file of a place in the made source.
SourcePos originOf(SourcePos made, const std::vector<LineOrigin>& origins);

}  // namespace tools
