#include "navigate/find.hpp"

namespace navigate {

viewer::ShortString<28> findText;

void resetFindSettings() { findText.clear(); }

// Placeholder until the search is built.
void findCommand(viewer::ViewerState&, std::uint8_t) {}
void highlightMatch(viewer::ViewerState&, std::uint8_t) {}

}  // namespace navigate
