#include "navigate/jump.hpp"

namespace navigate {

// Placeholder until the jumps are built: nothing moves.
bool hasPicks() { return viewer::pickCount > 0; }
void jumpToMarkedLine(viewer::ViewerState&, std::uint16_t) {}
void jumpFromPage(viewer::ViewerState&) {}
void jumpToPick(viewer::ViewerState&, std::uint8_t) {}

}  // namespace navigate
