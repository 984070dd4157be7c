// Section jumps through hidden line references: a marker byte (15) followed
// by the decimal digits of a body line number. Digit keys follow contents
// entries on the screen, Alt+1..Alt+9 the menu picks, Alt+0 the main menu.
// Every jump puts its target line on row 2.
#pragma once

#include <cstdint>

#include "viewer/state.hpp"

namespace navigate {

// Jumps to the line that the marker at markerPos names: the first five
// digits behind it count, further ones are read past. A number outside
// 1..lastLine, or none, rings the bell and shows "Invalid line number";
// the view stays. auxLine holds the target while the jump runs.
void jumpToMarkedLine(viewer::ViewerState& s, std::uint16_t markerPos);

// The digit key in s.ch: the first byte equal to it, from the top row of
// the view through the line below the view, that has a marker right behind
// it (style codes aside) leads through that marker. Nothing otherwise.
void jumpFromPage(viewer::ViewerState& s);

// n 1..9: through menu pick n, when there is one. n 0: the main menu, the
// page that shows the first pick's line on row 9 (or the first page when
// that line is among the first eight).
void jumpToPick(viewer::ViewerState& s, std::uint8_t n);

}  // namespace navigate
