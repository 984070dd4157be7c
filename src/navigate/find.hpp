// Find and highlight: F asks for a text and searches from the start of the
// body, R repeats the search after the previous match. Case of a..z is
// ignored, style codes and hidden markers are stepped over.
#pragma once

#include <cstdint>

#include "viewer/shortstring.hpp"
#include "viewer/state.hpp"

namespace navigate {

extern viewer::ShortString<28> findText;

void findCommand(viewer::ViewerState& s, std::uint8_t key);  // 'F' or 'R'
void highlightMatch(viewer::ViewerState& s, std::uint8_t attr);

void resetFindSettings();

}  // namespace navigate
