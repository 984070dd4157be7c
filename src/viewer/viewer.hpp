// The viewer: the manuscript index, the program entry, the main key loop
// and the moves through the manuscript.
#pragma once

#include <cstdint>

#include "viewer/state.hpp"

namespace viewer {

// The one ViewerState of the running program.
extern ViewerState viewerState;

// Program entry: starts the run time, the video and cursor layers, puts
// every setting back to its start value, then runs the viewer. Never returns:
// the program ends through haltProgram.
[[noreturn]] void programEntry();

// Start-up and the main loop; ends the program itself.
[[noreturn]] void runViewer(ViewerState& s);

// Indexes the manuscript once: header kind, body bounds, lineStart, picks.
void buildIndex(ViewerState& s);

// Waits for a key, polling with the DOS idle call; sets extendedKey.
std::uint8_t readKeyCode();

// The moves; each tests its condition first and does nothing when it fails.
void lineDown(ViewerState& s);
void lineUp(ViewerState& s);
void pageDown(ViewerState& s);
void pageUp(ViewerState& s);
void goHome(ViewerState& s);
void goEnd(ViewerState& s);

// Dispatches one upper-cased key code with extendedKey as read.
void dispatchKey(ViewerState& s);

}  // namespace viewer
