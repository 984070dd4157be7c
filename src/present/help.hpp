// The help box: shown over the middle of the view until a key is pressed,
// then the view is drawn again exactly as it was.
#pragma once

#include "viewer/state.hpp"

namespace present {

void showHelp(viewer::ViewerState& s);

}  // namespace present
