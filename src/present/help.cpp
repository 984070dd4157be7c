#include "present/help.hpp"

namespace present {

// Placeholder until the help box is built.
void showHelp(viewer::ViewerState&) {}

}  // namespace present
