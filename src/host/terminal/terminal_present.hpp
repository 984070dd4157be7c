// Video memory shown through the screen writer, a frame at a time, with work
// in proportion to what changed (terminal_present.cpp).
#pragma once

#include "host/terminal/terminal_screen.hpp"
#include "pc/adapter.hpp"
#include "pc/machine.hpp"

namespace host {

// How video memory shows in this terminal: the glyphs of the character
// bytes, the looks of the attribute bytes on this adapter with the blink
// switch as it is and the terminal's colours.
void setVideoLooks(TermScreen& screen, const char32_t (&glyphs)[256], pc::Adapter adapter, bool blinkEnabled,
                   int colours);

// Hands what changed in the PC's video memory since the last frame to the
// screen writer and brings the terminal up to date: the PC's scrolls of
// whole rows as the writer's scrolls, then the changed cells of each row,
// and the cursor; every cell when `whole` (a cleared or new screen, other
// looks). Clears the PC's record of changes.
void presentChanges(pc::Machine& machine, TermScreen& screen, bool whole);

}  // namespace host
