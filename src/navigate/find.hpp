// Find and highlight: F asks for a text and searches from the start of the
// body, R repeats the search after the previous match. Case of a..z is
// ignored, style codes and hidden markers are stepped over, and the scan
// runs forward only, one byte a step, without wrapping round.
#pragma once

#include <cstdint>

#include "viewer/shortstring.hpp"
#include "viewer/state.hpp"

namespace navigate {

inline constexpr std::uint8_t findTextLimit = 28;
// Find's settings; `= {}` puts them back to these start values.
struct FindSettings {
    viewer::ShortString<findTextLimit> findText;  // kept across commands
};
extern FindSettings find;

// F or R: the prompt (F only), the scan, then the view moved so that the
// line of the hit stands on row matchLine + 1 (lines 1..10) or row 12, and
// the hit highlighted; or "    NOT FOUND  " for 2000 ms.
void findCommand(viewer::ViewerState& s, std::uint8_t key);  // 'F' or 'R'

// The scan alone, with nothing drawn: looks for findText from the byte after
// `from` up to the blank after the text. Sets findLength, matchIndex,
// searching and scanPos as it goes; true when a match was completed, with
// scanPos on its last byte. lastFindPos is not touched. The index must be
// built (buildIndex).
bool scanForMatch(viewer::ViewerState& s, std::uint16_t from);

// Rewrites the characters of the match that ends at lastFindPos, on line
// auxLine, in attr: each matched character as stored, in the column where
// the page shows it. Style codes, markers and their digits are not written.
void highlightMatch(viewer::ViewerState& s, std::uint8_t attr);

// The attribute of a highlighted hit on this adapter.
std::uint8_t foundAttr();

}  // namespace navigate
