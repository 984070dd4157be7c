// Section jumps through hidden line references: a marker byte (15) followed
// by the decimal digits of a body line number. Digit keys follow contents
// entries on the screen, Alt+1..Alt+9 the menu picks, Alt+0 the main menu.
#pragma once

#include <cstdint>

#include "viewer/state.hpp"

namespace navigate {

bool hasPicks();
void jumpToMarkedLine(viewer::ViewerState& s, std::uint16_t markerPos);
void jumpFromPage(viewer::ViewerState& s);       // the digit key is in s.ch
void jumpToPick(viewer::ViewerState& s, std::uint8_t n);  // 0..9

}  // namespace navigate
